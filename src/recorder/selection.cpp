#include "recorder/selection.h"

#include <algorithm>

namespace brask::tovak {
namespace {

using std::chrono::milliseconds;

// Counted from the start of Sunday.
int HourOfWeek(WallTime time) {
  const auto local = ToLocal(std::chrono::floor<std::chrono::seconds>(time));
  return local ? local->tm_wday * 24 + local->tm_hour : 0;
}

// The first entry that covers the hour wins.
std::optional<int> ValueAt(const Schedule& schedule, int hour) {
  for (const SScheduleEntry& entry : schedule) {
    if (entry.first_hour <= hour && hour <= entry.last_hour) return entry.value;
  }
  return std::nullopt;
}

// The number of frames up to and including the last that passes `test`.
template <class Test>
std::size_t CountThroughLast(const FrameGroup& group, Test test) {
  return group.rend() - std::find_if(group.rbegin(), group.rend(), test);
}

bool IsWanted(const SCachedFrame& frame, RecordMode mode) {
  return frame.HasAlarm() || (mode == RecordMode::kMotion && (frame.HasMotion() || frame.ptz));
}

bool IsMarked(const SCachedFrame& frame) { return IsWanted(frame, RecordMode::kMotion); }

// The group's first frame; while motion is being followed, the first that is clear of it.
FrameRange TimeLapseFrame(const SStreamChannel& channel, milliseconds interval) {
  const FrameGroup& group = channel.cache.OldestGroup();
  const std::size_t candidates = CountThroughLast(group, [&](const SCachedFrame& frame) {
    return frame.time >= channel.last_written + interval;
  });
  for (std::size_t n = 0; n < candidates; ++n) {
    const bool near_motion = channel.last_motion && group[n].time < *channel.last_motion + interval;
    if (group[n].kind != PsFrameKind::kI || !near_motion) return {n, 1};
  }
  return {};
}

bool IsTimeLapseDue(const SStreamChannel& channel, milliseconds interval) {
  return interval.count() != 0 &&
         channel.last_written + interval < channel.cache.EndOfOldestGroup();
}

bool MayYetBeMarked(const SStreamChannel& channel, SteadyTime now) {
  const FrameGroup& group = channel.cache.OldestGroup();
  const auto age = std::chrono::floor<milliseconds>(now - group.front().arrival);
  return age < std::max<milliseconds>(channel.pre_event, channel.settings.pre_motion) &&
         std::ranges::none_of(group, IsMarked);
}

}  // namespace

RecordPlan GetRecordMode(const SStreamChannel& channel, bool audio_slot,
                         milliseconds default_time_lapse, WallTime time) {
  const int hour = HourOfWeek(time);
  const RecordMode mode{ValueAt(channel.settings.record_schedule, hour).value_or(0)};
  if (mode == RecordMode::kContinuous || audio_slot) return {mode};

  const auto scheduled = ValueAt(channel.time_lapse_schedule, hour);
  const milliseconds interval = scheduled ? milliseconds{*scheduled} : default_time_lapse;
  return {mode, std::max(interval, milliseconds{0})};
}

std::optional<FrameRange> SelectFrames(const SStreamChannel& channel, RecordPlan plan,
                                       SteadyTime now) {
  const FrameGroup& group = channel.cache.OldestGroup();
  if (plan.mode == RecordMode::kContinuous) return FrameRange{0, group.size()};

  // A marked frame needs those before it to be decoded. Time-lapse never takes its place.
  const std::size_t wanted = CountThroughLast(
      group, [&](const SCachedFrame& frame) { return IsWanted(frame, plan.mode); });
  if (wanted != 0) return FrameRange{0, wanted};

  if (IsTimeLapseDue(channel, plan.time_lapse)) return TimeLapseFrame(channel, plan.time_lapse);
  if (MayYetBeMarked(channel, now)) return std::nullopt;
  return FrameRange{};
}

}  // namespace brask::tovak
