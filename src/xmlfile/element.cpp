/*
 * Reads attributes as numbers or text and builds elements with their attributes; both number
 * readers go through LeadingNumber in 64 bits.
 */
#include "xmlfile/element.h"

#include <algorithm>
#include <climits>

#include "base/text.h"

namespace brask::tovak {

std::optional<int> IntAttribute(const TiXmlElement& element, const char* name) {
  const auto value = Int64Attribute(element, name);
  if (!value) return std::nullopt;
  // A plain cast would turn 4294967297 into 1; clamping first gives 2147483647.
  return static_cast<int>(std::clamp<std::int64_t>(*value, INT_MIN, INT_MAX));
}

std::optional<std::int64_t> Int64Attribute(const TiXmlElement& element, const char* name) {
  return LeadingNumber(element.Attribute(name));
}

std::string TextAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return text != nullptr ? text : "";
}

void SetAttributes(TiXmlElement& element, std::initializer_list<Attribute> attributes) {
  for (const auto& [name, value] : attributes) element.SetAttribute(name, value);
}

TiXmlElement& AddChild(TiXmlNode& parent, const char* name,
                       std::initializer_list<Attribute> attributes) {
  // The parent owns the new element from here on and deletes it along with its other children.
  TiXmlElement& child = *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
  SetAttributes(child, attributes);
  return child;
}

}  // namespace brask::tovak
