/*
 * Flattens the nested device elements of a message into lists that pair numbers with elements.
 * DeviceContexts goes down level by level, and Inputs carries on from one context's element. The
 * results refer into the tree, so the document must outlive them.
 */
#include "xmlfile/device_tree.h"

#include "xmlfile/element.h"

namespace brask::tovak {

std::vector<NumberedElement> NumberedChildren(const TiXmlNode* parent, const char* name,
                                              const char* attribute) {
  std::vector<NumberedElement> children;
  for (const auto& child : Children(parent, name)) {
    if (const auto number = IntAttribute(child, attribute)) children.push_back({*number, child});
  }
  return children;
}

std::vector<NumberedElement> Contexts(const TiXmlElement& device) {
  // Listing the device itself lets callers treat inputs directly below it like those of a numbered
  // context.
  std::vector<NumberedElement> contexts{{0, device}};
  for (const auto& context : NumberedChildren(&device, "Context")) contexts.push_back(context);
  return contexts;
}

std::vector<NumberedElement> Inputs(const TiXmlElement& context, const char* medium) {
  // Without such a child the parent is null, which gives an empty list.
  return NumberedChildren(FirstChild(context, medium), "Input");
}

// The key takes the context first, unlike the order of the fields.
DeviceKey DeviceContext::Key() const { return DeviceKey(context, system, device); }

std::vector<DeviceContext> DeviceContexts(const TiXmlNode& parent) {
  std::vector<DeviceContext> all;
  for (const auto& system : NumberedChildren(&parent, "Devices", "ID")) {
    for (const auto& device : NumberedChildren(&system.element, "Device")) {
      for (const auto& context : Contexts(device.element)) {
        all.push_back({system.number, device.number, context.number, context.element});
      }
    }
  }
  return all;
}

}  // namespace brask::tovak
