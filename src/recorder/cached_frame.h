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
  // Leaves `extra` unset: only its first `extra_length` bytes count, and zeroing it all would cost
  // more than the rest of the frame's arrival.
  SCachedFrame() {}  // NOLINT(modernize-use-equals-default): a default would zero `extra`

  [[nodiscard]] bool HasAlarm() const { return (flags & TOVAK_FLAG_ALARM) != 0; }
  [[nodiscard]] bool HasMotion() const { return (flags & TOVAK_FLAG_MOTION) != 0; }

  BorrowedBuffer buffer;  // Handed back as soon as the frame is written.
  WallTime time;          // By the camera's clock.
  SteadyTime arrival;
  ProviderId provider;
  PsFrameKind kind = PsFrameKind::kAudio;
  std::uint8_t flags = 0;
  bool is_packet = false;  // The buffer holds a complete PES packet rather than a bare frame.
  bool ptz = false;        // The camera was being steered when the frame arrived.
  std::uint8_t extra_length = 0;
  std::array<std::uint8_t, kPsMaxExtraSize> extra;  // As much as a recording can hold.
};

}  // namespace brask::tovak
