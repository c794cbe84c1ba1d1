#pragma once

#include <cstdint>

#include "tools/host/ledger.h"
#include "tovak/host_abi.h"

namespace standin {

struct FrameHeader {
  bool operator==(const FrameHeader&) const = default;

  std::uint32_t provider = 0;
  std::int64_t time_ms = 0;  // since 1970, UTC
  std::uint8_t kind = TOVAK_FRAME_I;
  std::uint8_t flags = 0;
};

// A frame as a camera delivers it and as playback returns it.
struct Frame : FrameHeader {
  bool operator==(const Frame&) const = default;

  Bytes media;
  Bytes extra;
};

}  // namespace standin
