#pragma once

// A bundle is up to four files in one: part 0, a header that tells where the others lie, and then
// parts 2, 3 and 1. PsFileOpenAt can read a recording that lies in one.

#include <array>

#include "base/file_descriptor.h"
#include "container/ps_types.h"

namespace brask::tovak {

struct SPsBundleForm {
  // 0 for the 80-byte header, which carries none of the three; else the 96-byte one.
  std::uint8_t form = 0;
  std::uint32_t word = 0;
  std::uint8_t byte = 0;
};

// Only part 3 may be a closed descriptor. A bundle of 0xF0000000 bytes or more gives kInvalid and
// leaves `output` as it is; in every other case `output` is closed. The other failures name what
// could not be stored: kOpenFailed part 0, kSeekFailed part 2, kReadFailed part 3, and
// kWriteFailed part 1 or the header.
[[nodiscard]] PsResult PsFileWriteBundle(const std::array<FileDescriptor, 4>& parts,
                                         FileDescriptor& output, SPsBundleForm form);

}  // namespace brask::tovak
