#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "store/record_file_name.h"

namespace brask::tovak {

// Directory paths that end with '/', in the order in which readers search them.
using DriveList = std::vector<std::string>;

// The data files that one hour's directories hold on a list of drives.
class HourFiles {
 public:
  // From each name to the positions in the list of the drives that hold it, ascending.
  using NameMap = std::map<SRecordFileName, std::vector<std::size_t>, SRecordFileNameLess>;

  // Lists the directories. One that cannot be read counts as empty.
  HourFiles(LocalHour hour, const DriveList& drives);
  HourFiles(HourFiles&&) = default;  // A copy's names would point into the original.

  [[nodiscard]] LocalHour Hour() const { return hour_; }
  [[nodiscard]] const NameMap& Names() const { return names_; }
  [[nodiscard]] std::string PathOf(const SRecordFileName& name, std::size_t drive) const {
    return directories_[drive] + std::string(name.name);
  }

 private:
  void List(std::size_t drive);

  LocalHour hour_;
  std::vector<std::string> directories_;
  std::deque<std::string> texts_;  // What the names point into.
  NameMap names_;
};

}  // namespace brask::tovak
