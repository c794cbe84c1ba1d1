#include "recorder/stream_channel.h"

#include <utility>

namespace brask::tovak {
namespace {

void FollowEvents(SStreamChannel& channel, SCachedFrame& frame) {
  std::erase_if(channel.event_windows, [&](const auto& end) { return end.second < frame.time; });
  if (!channel.event_windows.empty()) frame.flags |= TOVAK_FLAG_ALARM;
}

void FollowMotion(SStreamChannel& channel, SCachedFrame& frame) {
  const InputSettings& settings = channel.settings;
  if (frame.HasMotion()) {
    channel.cache.MarkCachedFrames(frame.time - settings.pre_motion, TOVAK_FLAG_MOTION);
    channel.last_motion = frame.time;
  } else if (channel.last_motion && frame.time < *channel.last_motion + settings.post_motion) {
    frame.flags |= TOVAK_FLAG_MOTION;
  } else {
    channel.last_motion.reset();
  }
}

}  // namespace

void SStreamChannel::Admit(SCachedFrame&& frame, bool audio_slot) {
  FollowEvents(*this, frame);
  FollowMotion(*this, frame);
  const bool typed = format.type != 0;
  cache.Append(std::move(frame), {.at_i_frame = typed, .after_one_second = audio_slot || !typed});
}

void SStreamChannel::SetEventWindow(int source, bool open, WallTime time) {
  if (open) cache.MarkCachedFrames(time, TOVAK_FLAG_ALARM);
  event_windows[source] = open ? WallTime::max() : time;
}

}  // namespace brask::tovak
