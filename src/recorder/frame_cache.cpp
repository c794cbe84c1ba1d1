#include "recorder/frame_cache.h"

#include <utility>

namespace brask::tovak {
namespace {

bool Ends(const FrameGroup& group, const SCachedFrame& frame, FrameCache::Grouping grouping) {
  return (grouping.at_i_frame && frame.kind == PsFrameKind::kI) ||
         (grouping.after_one_second &&
          frame.arrival - group.front().arrival >= std::chrono::seconds{1});
}

}  // namespace

void FrameCache::Append(SCachedFrame&& frame, Grouping grouping) {
  if (!IsEmpty() && !Ends(groups_.back(), frame, grouping)) {
    groups_.back().push_back(std::move(frame));
    return;
  }
  FrameGroup group;
  if (!IsEmpty()) group.reserve(groups_.back().size());  // A camera keeps its rhythm.
  group.push_back(std::move(frame));
  groups_.push_back(std::move(group));
}

void FrameCache::MarkCachedFrames(WallTime from, std::uint8_t flag) {
  for (auto group = groups_.rbegin(); group != groups_.rend(); ++group) {
    for (auto frame = group->rbegin(); frame != group->rend(); ++frame) {
      if (frame->time < from) return;
      frame->flags |= flag;
    }
  }
}

void FrameCache::Count(CountByKind& counts) const {
  for (const FrameGroup& group : groups_) {
    for (const SCachedFrame& frame : group) ++counts[frame.kind];
  }
}

FrameGroup FrameCache::TakeOldestGroup() {
  FrameGroup group = std::move(groups_.front());
  groups_.pop_front();
  return group;
}

}  // namespace brask::tovak
