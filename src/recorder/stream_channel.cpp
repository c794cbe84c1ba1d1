#include "recorder/stream_channel.h"

#include <utility>

namespace brask::tovak {
namespace {

// Both answer the frame's flags with what they add.
std::uint8_t FollowEvents(SStreamChannel& channel, WallTime time, std::uint8_t flags) {
  std::erase_if(channel.event_windows, [&](const auto& end) { return end.second < time; });
  return channel.event_windows.empty() ? flags
                                       : static_cast<std::uint8_t>(flags | TOVAK_FLAG_ALARM);
}

std::uint8_t FollowMotion(SStreamChannel& channel, WallTime time, std::uint8_t flags) {
  const InputSettings& settings = channel.settings;
  if ((flags & TOVAK_FLAG_MOTION) != 0) {
    channel.cache.MarkCachedFrames(time - settings.pre_motion, TOVAK_FLAG_MOTION);
    channel.last_motion = time;
  } else if (channel.last_motion && time < *channel.last_motion + settings.post_motion) {
    flags |= TOVAK_FLAG_MOTION;
  } else {
    channel.last_motion.reset();
  }
  return flags;
}

}  // namespace

SCachedFrame& SStreamChannel::Admit(PsFrameKind kind, WallTime time, std::uint8_t flags,
                                    SteadyTime arrival, bool audio_slot) {
  flags = FollowMotion(*this, time, FollowEvents(*this, time, flags));
  const bool typed = format.type != 0;
  SCachedFrame& frame =
      cache.Add(kind, arrival, {.at_i_frame = typed, .after_one_second = audio_slot || !typed});
  frame.time = time;
  frame.flags = flags;
  return frame;
}

void SStreamChannel::SetEventWindow(int source, bool open, WallTime time) {
  if (open) cache.MarkCachedFrames(time, TOVAK_FLAG_ALARM);
  event_windows[source] = open ? WallTime::max() : time;
}

}  // namespace brask::tovak
