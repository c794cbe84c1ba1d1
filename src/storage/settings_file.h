#pragma once

#include <tinyxml.h>

#include <optional>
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

  // A failure leaves the old file. A file that is there but did not load is first copied, under a
  // name of its own, to be repaired by hand; while that fails, the file is left as it is.
  void Save();

  // Turns the document into the message for the host: without the bookmarks, and with what the
  // module is capable of.
  [[nodiscard]] std::string IntoHostCopy() &&;

 private:
  [[nodiscard]] bool KeepUnreadable();

  XmlDocument document_;
  // Why the file did not load; nothing when it loaded or was missing.
  std::optional<std::string> unreadable_;
};

}  // namespace brask::tovak
