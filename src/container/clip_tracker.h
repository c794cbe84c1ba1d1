#pragma once

#include <array>
#include <span>
#include <vector>

#include "container/index_records.h"

namespace brask::tovak::ps {

// Divides the frames of each stream into clips: a change of flags or a gap of more than a second
// begins a new one.
class ClipTracker {
 public:
  void Add(const SPsFrameRecord& record);
  // Closes the open clips, in the order of their streams.
  void CloseAll();

  // In the order in which they were closed.
  [[nodiscard]] std::span<const SPsClipRecord> Closed() const { return closed_; }
  [[nodiscard]] std::size_t OpenCount() const;

 private:
  std::array<SPsClipRecord, kPsStreamCount> open_;
  std::vector<SPsClipRecord> closed_;
};

}  // namespace brask::tovak::ps
