#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace brask::tovak {

inline constexpr int TIXML_ERROR_DEPTH_EXCEEDED = 17;

// A TinyXML document that refuses deep nesting and is loaded and saved without risk to the file.
// TinyXML's own parse, load and save are out of reach.
class XmlDocument {
 public:
  // The root element is at depth 1.
  static constexpr int maxDepth = 100;

  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the contents. After a syntax error the part that was read stays; after nesting that
  // is too deep nothing does. An unknown encoding is taken from the text.
  bool Parse(std::string_view text, TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN);

  // After a failed Parse, removes the child of the root in which the parser stopped.
  void DropUnfinishedChild();

  // Loads `name`.pending when that is complete, and then renames it to `name`; else loads `name`.
  // A failure leaves the document empty.
  [[nodiscard]] bool SafeLoadFile(const std::string& name);

  // Writes `name`.pending through to the disk and renames it to `name`, which is therefore either
  // the old or the new document at every moment.
  [[nodiscard]] bool SafeSaveFile(const std::string& name);

  // Of the last parse, load or save: 0, one of TinyXML's error numbers, or the one above.
  [[nodiscard]] int ErrorId() const { return error_id_; }
  [[nodiscard]] const std::string& ErrorDesc() const { return error_text_; }

  // The parent of the top-level nodes.
  [[nodiscard]] TiXmlNode& Top() { return tree_; }
  [[nodiscard]] const TiXmlNode& Top() const { return tree_; }

  // The first element, whatever its name; null when there is none.
  [[nodiscard]] TiXmlElement* Root() { return tree_.RootElement(); }
  [[nodiscard]] const TiXmlElement* Root() const { return tree_.RootElement(); }

  // Appends a declaration without version, encoding or standalone value.
  void AddDeclaration();

  // Starts a message to the host: a declaration and the root "Qarv", which it answers.
  TiXmlElement& StartMessage();

  // Without indentation or line breaks, as every message is posted.
  [[nodiscard]] std::string PrintCompact() const;

 private:
  void Clear();
  bool Load(const std::string& name);
  bool Fail(int id, std::string text);

  TiXmlDocument tree_;
  TiXmlNode* unfinished_child_ = nullptr;
  int error_id_ = 0;
  std::string error_text_;
};

}  // namespace brask::tovak
