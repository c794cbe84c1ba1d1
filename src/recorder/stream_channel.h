#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "base/ids.h"
#include "recorder/frame_cache.h"
#include "storage/schedule.h"

namespace brask::tovak {

// How a channel is encoded.
struct ChannelFormat {
  int type = 0;  // The host's "Standard".
  int width = 0;
  int height = 0;
  int sample_rate = 0;
  int buffer_samples = 0;
};

// What the configuration says of a camera input, whichever channel carries it.
struct InputSettings {
  std::string name;
  Schedule record_schedule;
  std::chrono::milliseconds pre_motion{0};
  std::chrono::milliseconds post_motion{0};
};

// One slot of a record stream.
struct SStreamChannel {
  [[nodiscard]] bool IsUsed() const { return input >= 0; }

  // Caches a frame, marked by the event windows and the motion being followed; a frame with motion
  // marks those of the pre-motion time too. The caller fills in the rest where the frame lies.
  SCachedFrame& Admit(PsFrameKind kind, WallTime time, std::uint8_t flags, SteadyTime arrival,
                      bool audio_slot);

  // An event from `source` asks for recording from `time` on, or no longer after it.
  void SetEventWindow(int source, bool open, WallTime time);

  int input = -1;
  int context = -1;  // The number of the encoder that feeds the channel.
  ChannelFormat format;
  InputSettings settings;
  Schedule time_lapse_schedule;
  std::chrono::seconds pre_event{0};

  std::map<int, WallTime> event_windows;  // By source, the last moment of each.
  std::optional<WallTime> last_motion;    // Until the post-motion time has passed.
  WallTime last_written;
  FrameCache cache;
};

using StreamChannels = std::array<SStreamChannel, kSlots>;

}  // namespace brask::tovak
