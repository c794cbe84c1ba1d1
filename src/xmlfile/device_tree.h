#pragma once

// The tree that names cameras in every message:
//
//   <Devices ID> <Device Number> [<Context Number>] <Video|Audio> <Input Number>
//
// An element whose ID or Number does not read as an integer is passed over with all below it.

#include <tinyxml.h>

#include <vector>

#include "base/ids.h"

namespace brask::tovak {

struct NumberedElement {
  int number;
  const TiXmlElement& element;
};

// The children of that name that carry the integer `attribute`. `parent` may be null.
[[nodiscard]] std::vector<NumberedElement> NumberedChildren(const TiXmlNode* parent,
                                                            const char* name,
                                                            const char* attribute = "Number");

// The "Device" element itself as context 0, then its "Context" children.
[[nodiscard]] std::vector<NumberedElement> Contexts(const TiXmlElement& device);

// The inputs under the first child named `medium`, which is "Video" or "Audio".
[[nodiscard]] std::vector<NumberedElement> Inputs(const TiXmlElement& context, const char* medium);

// One context of one device, with its numbers as the message gives them.
struct DeviceContext {
  [[nodiscard]] DeviceKey Key() const;

  int system;
  int device;
  int context;
  const TiXmlElement& element;
};

// Every context of every device under the "Devices" children of `parent`, in document order.
[[nodiscard]] std::vector<DeviceContext> DeviceContexts(const TiXmlNode& parent);

}  // namespace brask::tovak
