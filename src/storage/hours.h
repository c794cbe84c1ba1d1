#pragma once

// The hour directories of the record drives.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// The numbers that name the directories of one level of the tree.
struct TreeLevel {
  unsigned min;
  unsigned max;
  std::size_t digits;
};
// Year, month, day and hour.
inline constexpr std::array<TreeLevel, 4> kTreeLevels{
    {{2000, 2050, 4}, {1, 12, 2}, {1, 31, 2}, {0, 23, 2}}};

// The sorted names of the subdirectories whose number belongs to `level`.
[[nodiscard]] std::vector<std::string> get_dirs(const std::string& directory, TreeLevel level);

// The start of the hour that "2025/03/07/14/" names; nothing when the calendar has no such hour.
[[nodiscard]] std::optional<PossibleTimes> path_to_time(std::string_view hour_dir);

struct RecordHour {
  std::string hour_dir;  // Relative to a drive; these sort by time.
  PossibleTimes start;
  DriveList drives;  // Those that have the directory, in the order given.
};

// Visits the hours that exist on any of `drives`, oldest first, from the one named `from` until
// `visit` answers false. Hours that begin after `now` are left out, unless there is no other.
void ForEachHour(const DriveList& drives, std::string_view from, WallSeconds now,
                 const std::function<bool(const RecordHour&)>& visit);

}  // namespace brask::tovak
