#pragma once

#include <vector>

#include "base/file_descriptor.h"
#include "container/clip_tracker.h"
#include "container/index_table.h"
#include "container/program_map.h"

namespace brask::tovak::ps {

// The two files of a recording, and what is known of them in memory.
struct Recording {
  // Reads what describes the recording, rebuilding an index that is unfinished, cut short or
  // missing. An index whose header cannot be read is set aside, unless the data file holds no
  // packet either. The files are open and `index_base` is set.
  [[nodiscard]] PsResult Load(std::int64_t data_offset);

  // Sets all that a record tells of its frame.
  void Describe(const SPsFrameRecord& record, SPsFrameInfo& frame) const;

  [[nodiscard]] std::int64_t RecordPosition(std::uint32_t number) const {
    return index_base + table.Size() + number * std::int64_t{SPsFrameRecord::kSize};
  }
  [[nodiscard]] std::int64_t ClipPosition(std::uint32_t number) const {
    return RecordPosition(table.record_count) + number * std::int64_t{SPsClipRecord::kSize};
  }

  FileDescriptor data;
  FileDescriptor index;  // may be closed
  std::int64_t data_start = 0;
  std::int64_t index_base = 0;
  ProgramMap map;
  SPsIndexHeader table;
  ClipTracker clips;                    // those that the index does not hold
  std::vector<SPsFrameRecord> scanned;  // in place of a missing index
};

}  // namespace brask::tovak::ps
