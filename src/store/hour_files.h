#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "store/record_file_name.h"

namespace brask::tovak {

// Directory paths that end with '/', in the order in which readers search them.
using DriveList = std::vector<std::string>;

// Which names of an hour are taken apart and kept. A search may leave out at once the names of the
// devices that it does not want, which it would pass over unopened; they still count as files of
// the hour.
enum class HourNames { kAll, kOfWantedDevices };

// The data files that one hour's directories hold on a list of drives.
class HourFiles {
 public:
  // From each name to the positions in the list of the drives that hold it, ascending.
  using NameMap = std::map<SRecordFileName, std::vector<std::size_t>, SRecordFileNameLess>;

  // Lists the directories. One that cannot be read counts as empty. Given `wanted`, only the names
  // that carry the stream id of a wanted device are taken apart and kept; the others are counted.
  HourFiles(LocalHour hour, const DriveList& drives,
            std::optional<std::span<const SearchKey>> wanted = std::nullopt);
  HourFiles(HourFiles&&) = default;  // A copy's names would point into the original.

  [[nodiscard]] LocalHour Hour() const { return hour_; }
  [[nodiscard]] const NameMap& Names() const { return names_; }
  // The data files listed, kept or not. A name on several drives counts once.
  [[nodiscard]] std::size_t Count() const {
    return names_.size() + passed_over_count_ + passed_over_.size();
  }
  [[nodiscard]] std::string PathOf(const SRecordFileName& name, std::size_t drive) const {
    return directories_[drive] + std::string(name.name);
  }

 private:
  void List(std::size_t drive, std::optional<std::span<const SearchKey>> wanted);
  void PassOver(std::string_view name);

  LocalHour hour_;
  std::vector<std::string> directories_;
  std::deque<std::string> texts_;  // What the names point into.
  NameMap names_;
  // Names that are not kept. Only with several drives are they remembered, to count each once.
  std::size_t passed_over_count_ = 0;
  std::set<std::string, std::less<>> passed_over_;
};

}  // namespace brask::tovak
