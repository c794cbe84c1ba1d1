#pragma once

// Reading and building elements, so that the code reads like the document.

#include <tinyxml.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace brask::tovak {

// The child elements of one name, for a range-based for. Element is TiXmlElement, const or not.
template <class Element>
class ChildRange {
 public:
  struct Iterator {
    Element& operator*() const { return *element; }
    void operator++() { element = element->NextSiblingElement(element->Value()); }
    bool operator==(const Iterator&) const = default;
    Element* element;
  };

  explicit ChildRange(Element* first) : first_(first) {}
  Iterator begin() const { return {first_}; }
  Iterator end() const { return {nullptr}; }

 private:
  Element* first_;
};

// A null parent has no children, so Children(FirstChild(input, "Schedule"), "Entry") needs no test.
inline const TiXmlElement* FirstChild(const TiXmlNode* parent, const char* name) {
  return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}
inline const TiXmlElement* FirstChild(const TiXmlNode& parent, const char* name) {
  return FirstChild(&parent, name);
}
inline ChildRange<const TiXmlElement> Children(const TiXmlNode* parent, const char* name) {
  return ChildRange{FirstChild(parent, name)};
}
inline ChildRange<const TiXmlElement> Children(const TiXmlNode& parent, const char* name) {
  return Children(&parent, name);
}
inline ChildRange<TiXmlElement> MutableChildren(TiXmlNode& parent, const char* name) {
  return ChildRange{parent.FirstChildElement(name)};
}

// The decimal number that the attribute starts with. One that is too large saturates rather than
// wrapping into a different number.
[[nodiscard]] std::optional<int> IntAttribute(const TiXmlElement& element, const char* name);
[[nodiscard]] std::optional<std::int64_t> Int64Attribute(const TiXmlElement& element,
                                                         const char* name);

// Empty when the attribute is absent.
[[nodiscard]] std::string TextAttribute(const TiXmlElement& element, const char* name);

// An attribute to be written: a text, or a number in decimal.
struct Attribute {
  Attribute(const char* key, std::string_view text) : name(key), value(text) {}
  Attribute(const char* key, std::integral auto number)
      : name(key), value(std::to_string(static_cast<std::int64_t>(number))) {}

  std::string name;
  std::string value;
};

// Sets them in order; one that exists already keeps its place.
void SetAttributes(TiXmlElement& element, std::initializer_list<Attribute> attributes);

// Appends a new element and answers it.
TiXmlElement& AddChild(TiXmlNode& parent, const char* name,
                       std::initializer_list<Attribute> attributes = {});

}  // namespace brask::tovak
