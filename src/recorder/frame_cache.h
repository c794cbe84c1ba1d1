#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "recorder/cached_frame.h"
#include "recorder/record_stats.h"

namespace brask::tovak {

// Frames that are written or dropped together, oldest first.
using FrameGroup = std::vector<SCachedFrame>;

// The frames of one channel that await their fate, cut into groups as they arrive.
class FrameCache {
 public:
  // What ends a group and starts the next.
  struct Grouping {
    bool at_i_frame;
    bool after_one_second;
  };

  // Room for a frame of `kind` that arrived at `arrival`, at the end of the cache: the caller
  // fills in the rest where it lies.
  SCachedFrame& Add(PsFrameKind kind, SteadyTime arrival, Grouping grouping);

  // Adds `flag` to the newest frames, back to the first that is earlier than `from`.
  void MarkCachedFrames(WallTime from, std::uint8_t flag);

  [[nodiscard]] bool IsEmpty() const { return groups_.empty(); }
  // A group is complete once the next has begun.
  [[nodiscard]] bool HasCompleteGroup() const { return groups_.size() > 1; }
  void Count(CountByKind& counts) const;

  // The cache must not be empty.
  [[nodiscard]] const FrameGroup& OldestGroup() const { return groups_.front(); }
  [[nodiscard]] FrameGroup TakeOldestGroup();
  // The time of the frame that ended the oldest group, which must be complete.
  [[nodiscard]] WallTime EndOfOldestGroup() const {
    return std::next(groups_.begin())->front().time;
  }

 private:
  std::list<FrameGroup> groups_;  // None is empty.
};

}  // namespace brask::tovak
