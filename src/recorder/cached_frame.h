#pragma once

#include <array>
#include <cstdint>

#include "base/ids.h"
#include "base/time.h"
#include "container/ps_types.h"
#include "host/borrowed_buffer.h"
#include "tovak/host_abi.h"

namespace brask::tovak {

// A media frame between its arrival and the decision on it. Its bytes stay in the host's buffer.
struct SCachedFrame {
  [[nodiscard]] bool HasAlarm() const { return (flags & TOVAK_FLAG_ALARM) != 0; }
  [[nodiscard]] bool HasMotion() const { return (flags & TOVAK_FLAG_MOTION) != 0; }

  BorrowedBuffer buffer;  // Handed back as soon as the frame is written.
  WallTime time;          // By the camera's clock.
  SteadyTime arrival;
  ProviderId provider;
  PsFrameKind kind;
  std::uint8_t flags;
  bool is_packet;  // The buffer holds a complete PES packet rather than a bare frame.
  bool ptz;        // The camera was being steered when the frame arrived.
  std::uint8_t extra_length;
  std::array<std::uint8_t, kPsMaxExtraSize> extra;  // As much as a recording can hold.
};

}  // namespace brask::tovak
