#include "storage/hours.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/directory.h"
#include "base/text.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// Some zones change their clocks within an hour, so both of its ends count.
PossibleTimes StartOfHour(LocalSeconds reading) {
  constexpr auto kLastSecond = 1h - 1s;
  const auto first = PossibleTimes::Of(reading);
  const auto last = PossibleTimes::Of(reading + kLastSecond);
  return {std::min(first.earliest, last.earliest - kLastSecond),
          std::max(first.latest, last.latest - kLastSecond)};
}

// The subdirectories of `parent` that the recorder could have named, and the drives that have each.
std::map<std::string, DriveList> Subdirectories(const DriveList& drives, const std::string& parent,
                                                TreeLevel level) {
  std::map<std::string, DriveList> found;
  for (const std::string& drive : drives) {
    for (const std::string& name : get_dirs(drive + parent, level)) {
      if (name.size() == level.digits) found[parent + name + '/'].push_back(drive);
    }
  }
  return found;
}

// Follows the listings rather than the calendar, so a gap of years costs nothing.
bool Walk(const DriveList& drives, const std::string& directory, std::size_t depth,
          std::string_view from, const std::function<bool(const RecordHour&)>& visit) {
  if (depth == kTreeLevels.size()) {
    const auto start = path_to_time(directory);
    return !start || visit({directory, *start, drives});
  }
  for (const auto& [child, holders] : Subdirectories(drives, directory, kTreeLevels[depth])) {
    if (child < from.substr(0, child.size())) continue;
    if (!Walk(holders, child, depth + 1, from, visit)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> get_dirs(const std::string& directory, TreeLevel level) {
  std::vector<std::string> names;
  for (Directory listing(directory); const auto entry = listing.Next();) {
    if (entry->type != Directory::Type::kDirectory) continue;
    const auto number = ParseNumber<unsigned>(entry->name);
    if (number && *number >= level.min && *number <= level.max) names.emplace_back(entry->name);
  }
  std::ranges::sort(names);
  return names;
}

std::optional<PossibleTimes> path_to_time(std::string_view hour_dir) {
  const auto hour = HourOfDirectory(hour_dir);
  return hour ? std::optional(StartOfHour(*hour)) : std::nullopt;
}

void ForEachHour(const DriveList& drives, std::string_view from, WallSeconds now,
                 const std::function<bool(const RecordHour&)>& visit) {
  bool first = true;
  Walk(drives, "", 0, from, [&](const RecordHour& hour) {
    return (std::exchange(first, false) || hour.start.earliest <= now) && visit(hour);
  });
}

}  // namespace brask::tovak
