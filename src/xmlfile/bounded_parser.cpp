// TinyXML recurses without limit, and only through TiXmlElement::Parse. That function is never
// called: the nesting of elements is followed here, and everything flat (names, attributes, text,
// comments) is left to TinyXML. No disguise of the text can therefore deepen the stack.

#include "xmlfile/bounded_parser.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace brask::tovak {
namespace {

// Opens up TinyXML's lexical rules.
struct Lexer : TiXmlBase {
  using TiXmlBase::IsAlpha;
  using TiXmlBase::IsWhiteSpace;
  using TiXmlBase::ReadName;
  using TiXmlBase::SkipWhiteSpace;
};

bool AtEnd(const char* at) { return at == nullptr || *at == '\0'; }

// The comparison ends at the text's closing zero, so a text shorter than the prefix is not read
// past its end.
bool StartsWith(const char* at, std::string_view prefix) {
  return std::strncmp(at, prefix.data(), prefix.size()) == 0;
}

bool StartsWithAnyCase(const char* at, std::string_view prefix) {
  return ::strncasecmp(at, prefix.data(), prefix.size()) == 0;
}

// A declaration that names no encoding counts as UTF-8; any name that does not begin with one of
// the two spellings selects the legacy encoding.
TiXmlEncoding DeclaredEncoding(const TiXmlDeclaration& declaration) {
  const char* name = declaration.Encoding();
  const bool utf8 =
      *name == '\0' || StartsWithAnyCase(name, "UTF-8") || StartsWithAnyCase(name, "UTF8");
  return utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
}

// Each step takes a position and answers the one after what it read, or null when it failed.
class Parser {
 public:
  Parser(TiXmlDocument& document, int max_depth, TiXmlEncoding encoding)
      : document_(document), max_depth_(max_depth), encoding_(encoding) {}

  ParseOutcome Run(const char* at) {
    // Must come before the first SkipBlanks: TinyXML steps over the byte order mark as white
    // space, but only in UTF-8 mode.
    if (StartsWith(at, "\xEF\xBB\xBF")) encoding_ = TIXML_ENCODING_UTF8;
    for (at = SkipBlanks(at); !AtEnd(at) && *at == '<'; at = SkipBlanks(at)) {
      at = Markup(document_, at, 1);
      const TiXmlDeclaration* declaration = document_.LastChild()->ToDeclaration();
      // An encoding given by the caller or by the byte order mark outranks the declaration, and
      // the first declaration settles the question for later ones.
      if (declaration != nullptr && encoding_ == TIXML_ENCODING_UNKNOWN) {
        encoding_ = DeclaredEncoding(*declaration);
      }
    }
    if (document_.NoChildren()) Fail(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    return outcome_;
  }

 private:
  // Top-level markup has depth 1. With a limit of 2, the c in "<a><b><c/></b></a>" has depth 3 and
  // is refused before a node is made for it. Comments and other flat markup count like elements.
  const char* Markup(TiXmlNode& parent, const char* at, int depth) {
    if (depth > max_depth_) {
      outcome_.too_deep = true;
      return Fail(TiXmlBase::TIXML_ERROR);
    }
    // Linked before it is parsed, so the tree owns the node even when parsing fails, and what was
    // read up to then stays in the document.
    TiXmlNode* node = parent.LinkEndChild(NewNode(at));
    TiXmlElement* element = node->ToElement();
    at = element != nullptr ? Element(*element, at, depth) : node->Parse(at, nullptr, encoding_);
    // A failure further down comes back as null through each enclosing call, so in "<a><b><c" the
    // node recorded is b, not c.
    if (at == nullptr && depth == 2) outcome_.unfinished_child = node;
    return at;
  }

  // The order matters: the special openings are tested first, and whatever is no element either,
  // such as a DOCTYPE, becomes an unknown node. Looking at at[1] is within bounds because at[0] is
  // '<'.
  TiXmlNode* NewNode(const char* at) const {
    if (StartsWithAnyCase(at, "<?xml")) return new TiXmlDeclaration;
    if (StartsWith(at, "<!--")) return new TiXmlComment;
    if (StartsWith(at, "<![CDATA[")) return new TiXmlText("");
    if (at[1] == '_' || Lexer::IsAlpha(at[1], encoding_) != 0) return new TiXmlElement("");
    return new TiXmlUnknown;
  }

  const char* Element(TiXmlElement& element, const char* at, int depth) {
    std::string name;
    at = SkipBlanks(at + 1);
    if (!AtEnd(at)) at = Lexer::ReadName(at, &name, encoding_);
    element.SetValue(name);
    if (AtEnd(at)) return Fail(TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME);

    at = Attributes(element, at);
    if (at == nullptr) return nullptr;
    if (*at == '/') return at[1] == '>' ? at + 2 : Fail(TiXmlBase::TIXML_ERROR_PARSING_EMPTY);
    // Content may answer null; EndTag then fails too, which does not replace the error already
    // set. Element, Content and Markup call each other once per level, so the depth limit bounds
    // the stack.
    return EndTag(name, Content(element, at + 1, depth));
  }

  // Stops at the '/' or '>' that ends the start tag.
  const char* Attributes(TiXmlElement& element, const char* at) {
    while (true) {
      at = SkipBlanks(at);
      if (AtEnd(at)) return Fail(TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES);
      if (*at == '/' || *at == '>') return at;

      TiXmlAttribute attribute;
      // Lets the attribute report its own, more exact parse error to the document.
      attribute.SetDocument(&document_);
      at = attribute.Parse(at, nullptr, encoding_);
      // A repeated attribute, as in <a x="1" x="2">, is an error; SetAttribute alone would
      // overwrite the first value.
      if (AtEnd(at) || element.Attribute(attribute.NameTStr()) != nullptr) {
        return Fail(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
      }
      element.SetAttribute(attribute.NameTStr(), attribute.ValueStr());
    }
  }

  // Stops at the next end tag.
  const char* Content(TiXmlElement& element, const char* at, int depth) {
    for (at = SkipBlanks(at); !AtEnd(at) && !StartsWith(at, "</"); at = SkipBlanks(at)) {
      at = *at == '<' ? Markup(element, at, depth + 1) : Text(element, at);
    }
    // The text may also end here without an end tag. A position on the closing zero is passed on,
    // and EndTag reports it.
    return at != nullptr ? at : Fail(TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE);
  }

  const char* Text(TiXmlElement& element, const char* at) const {
    TiXmlText text("");
    at = text.Parse(at, nullptr, encoding_);
    const auto blank = [](char c) { return Lexer::IsWhiteSpace(c); };
    // Text that is blank throughout, such as indentation between elements, gets no node.
    // InsertEndChild stores a copy, so the local object may go.
    if (!std::ranges::all_of(text.ValueStr(), blank)) element.InsertEndChild(text);
    return at;
  }

  const char* EndTag(const std::string& name, const char* at) {
    // Content stops at "</" unless the text has ended, hence the 2. The name is compared as a
    // prefix: for "Dev", the tag "</Device>" passes this test but fails below, where 'i' stands in
    // place of '>'.
    if (!AtEnd(at) && StartsWith(at + 2, name)) {
      at = SkipBlanks(at + 2 + name.size());
      if (!AtEnd(at) && *at == '>') return at + 1;
    }
    return Fail(TiXmlBase::TIXML_ERROR_READING_END_TAG);
  }

  const char* SkipBlanks(const char* at) const { return Lexer::SkipWhiteSpace(at, encoding_); }

  // The document keeps the first error.
  const char* Fail(int error) {
    document_.SetError(error, nullptr, nullptr, encoding_);
    return nullptr;
  }

  TiXmlDocument& document_;
  const int max_depth_;
  TiXmlEncoding encoding_;
  ParseOutcome outcome_;
};

}  // namespace

ParseOutcome ParseBounded(TiXmlDocument& document, const char* text, int max_depth,
                          TiXmlEncoding encoding) {
  return Parser(document, max_depth, encoding).Run(text);
}

}  // namespace brask::tovak
