#include "container/clip_tracker.h"

#include <algorithm>
#include <utility>

namespace brask::tovak::ps {
namespace {

constexpr std::int64_t kLongestGapMs = 1000;

bool IsOpen(const SPsClipRecord& clip) { return clip.period.first.date != 0; }

// Packed dates are subtracted as they are, so the turn of a month always looks like a long gap.
std::int64_t MsBetween(Stamp from, Stamp to) {
  return std::int64_t{to.date - from.date} * kMsPerDay + to.ms - from.ms;
}

}  // namespace

void ClipTracker::Add(const SPsFrameRecord& record) {
  SPsClipRecord& clip = open_[record.stream];
  const std::uint8_t flags = record.traits.Flags();
  const std::int64_t gap = MsBetween(clip.period.last, record.time);
  if (IsOpen(clip) && flags == clip.flags && gap <= kLongestGapMs) {
    if (gap > 0) clip.period.last = record.time;
    return;
  }
  if (IsOpen(clip)) closed_.push_back(std::exchange(clip, {}));
  clip.stream = record.stream;
  clip.flags |= flags;
  clip.period = {record.time, record.time};
}

void ClipTracker::CloseAll() {
  for (SPsClipRecord& clip : open_) {
    if (IsOpen(clip)) closed_.push_back(std::exchange(clip, {}));
  }
}

std::size_t ClipTracker::OpenCount() const { return std::ranges::count_if(open_, IsOpen); }

}  // namespace brask::tovak::ps
