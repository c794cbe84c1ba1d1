#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "recorder/cached_frame.h"

namespace brask::tovak {

class CountByKind {
 public:
  std::uint64_t& operator[](PsFrameKind kind) { return counts_[static_cast<std::size_t>(kind)]; }
  std::uint64_t operator[](PsFrameKind kind) const {
    return counts_[static_cast<std::size_t>(kind)];
  }

 private:
  std::array<std::uint64_t, 4> counts_{};
};

// The last, least and greatest of a series of values.
struct Extremes {
  void Add(std::uint64_t value);
  void Add(std::chrono::nanoseconds duration);  // In microseconds.

  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  std::uint64_t last = 0;
  std::uint64_t minimum = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t maximum = 0;
};

// What the record streams hold at one moment. It is counted when asked for, so it cannot drift.
struct StreamGauges {
  std::uint64_t video_channels = 0;
  std::uint64_t audio_channels = 0;
  CountByKind in_cache;
};

// The recorder's counters. Worker thread only.
struct SRecordStats {
  struct Minute {
    std::uint64_t executed = 0;
    std::uint64_t video_frames = 0;
    std::uint64_t audio_frames = 0;
    std::uint64_t ptz_messages = 0;
    std::uint64_t device_event_messages = 0;
    std::uint64_t archive_status_messages = 0;
    std::uint64_t reservation_messages = 0;
    std::uint64_t refused_not_pes = 0;
    std::uint64_t refused_no_channel = 0;
    CountByKind dropped;
    CountByKind written;
    std::uint64_t written_motion = 0;
    std::uint64_t written_alarm = 0;
    std::uint64_t written_ptz = 0;
    std::uint64_t bytes = 0;
    std::uint64_t store_failures = 0;
    std::uint64_t volume_failures = 0;
  };

  void CountMessage(std::chrono::nanoseconds duration);
  void CountWritten(const SCachedFrame& frame);

  // Logs the statistics lines and starts the next minute.
  void EndMinute(const StreamGauges& gauges);

  Minute minute;

  std::uint64_t queued = 0;
  Extremes message_time;
  Extremes timer_time;
  Extremes minute_bytes;  // Of the minutes in which something was written.
  std::uint64_t device_configurations = 0;
  std::uint64_t event_configurations = 0;
  std::uint64_t archive_configurations = 0;
  std::uint64_t storage_configurations = 0;
  std::uint64_t bookmark_configurations = 0;
  std::uint64_t refused_not_i_frame = 0;
  std::uint64_t stalls = 0;
  std::uint64_t file_rolls = 0;
  std::uint64_t open_failures = 0;
};

}  // namespace brask::tovak
