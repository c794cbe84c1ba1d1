#pragma once

// The status line and the headers of an answer.

#include <cstdint>
#include <optional>
#include <string_view>

#include "archiving/s3/http.h"

namespace qo::archiving::s3 {

// Takes in one line. A status line starts the head afresh.
void ReadHeadLine(Head& head, std::string_view line);

// The body that the head of an object announces.
struct ObjectBody {
  std::optional<std::uint64_t> size;  // unknown only for a whole object that comes in chunks
  bool ends_object = true;
};

// Throws an Error unless the body is the whole object, or else `range` of it. A range is cut short
// by nothing but the end of the object.
[[nodiscard]] ObjectBody CheckObjectHead(const Head& head, std::optional<ByteRange> range);

// What was stored with the object, under names in lower case.
[[nodiscard]] Fields ReadMetadata(const Head& head);

}  // namespace qo::archiving::s3
