#pragma once

// Which frames are recorded. These are pure decisions: they change nothing and touch no disk.

#include <chrono>
#include <cstddef>
#include <optional>

#include "recorder/stream_channel.h"

namespace brask::tovak {

// Frames in an event window are recorded in every mode.
enum class RecordMode { kAlarmOnly = 0, kMotion = 1, kContinuous = 2 };

struct RecordPlan {
  bool operator==(const RecordPlan&) const = default;

  RecordMode mode;
  std::chrono::milliseconds time_lapse{0};  // Between time-lapse frames; 0 for none.
};

// Consecutive frames of a group.
struct FrameRange {
  std::size_t first = 0;
  std::size_t count = 0;
};

// What the channel's schedules say for the local hour of `time`.
[[nodiscard]] RecordPlan GetRecordMode(const SStreamChannel& channel, bool audio_slot,
                                       std::chrono::milliseconds default_time_lapse, WallTime time);

// The frames to write of the channel's oldest group, which must be complete; the rest are to be
// dropped. Nothing while the group should wait for an event or for motion that may yet mark it.
[[nodiscard]] std::optional<FrameRange> SelectFrames(const SStreamChannel& channel, RecordPlan plan,
                                                     SteadyTime now);

}  // namespace brask::tovak
