#pragma once

#include <tinyxml.h>

#include <string>

#include "xmlfile/document.h"

namespace brask::tovak {

// "tovak.xml" in the working directory, loaded to be read or edited. A file that does not load
// counts as one with an empty root.
class SettingsFile {
 public:
  SettingsFile();

  [[nodiscard]] const TiXmlElement& Root() const { return *document_.Root(); }
  // The first "Storage" element, which is created when it is missing.
  [[nodiscard]] TiXmlElement& Storage();
  void SetCases(const TiXmlElement& cases);

  // A failure leaves the old file.
  void Save();

  // Turns the document into the message for the host: without the bookmarks, and with what the
  // module is capable of.
  [[nodiscard]] std::string IntoHostCopy() &&;

 private:
  XmlDocument document_;
};

}  // namespace brask::tovak
