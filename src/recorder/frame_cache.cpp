#include "recorder/frame_cache.h"

#include <utility>

namespace brask::tovak {
namespace {

bool Ends(const FrameGroup& group, PsFrameKind kind, SteadyTime arrival,
          FrameCache::Grouping grouping) {
  return (grouping.at_i_frame && kind == PsFrameKind::kI) ||
         (grouping.after_one_second && arrival - group.front().arrival >= std::chrono::seconds{1});
}

}  // namespace

SCachedFrame& FrameCache::Add(PsFrameKind kind, SteadyTime arrival, Grouping grouping) {
  SCachedFrame* frame = nullptr;
  if (IsEmpty() || Ends(groups_.back(), kind, arrival, grouping)) {
    // The group enters the cache with its frame, so that no group is ever empty.
    FrameGroup group;
    group.reserve(IsEmpty() ? 1 : groups_.back().size());  // A camera keeps its rhythm.
    group.emplace_back();
    groups_.push_back(std::move(group));
    frame = &groups_.back().front();
  } else {
    frame = &groups_.back().emplace_back();
  }
  frame->kind = kind;
  frame->arrival = arrival;
  return *frame;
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
