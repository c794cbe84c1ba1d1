/*
 * Translates between local hours and the directories of the record tree, steps through the
 * calendar and creates directories. The paths built here are relative to a drive. Formatting and
 * parsing both depend on fields of fixed width, so a change to the layout must be made in both.
 */
#include "store/record_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/text.h"

namespace brask::tovak {

namespace chrono = std::chrono;

std::string TreeDirectory(LocalHour hour, TreeDepth depth) {
  const chrono::year_month_day date{chrono::floor<chrono::days>(hour)};
  std::string path = Format("%04d/%02u/%02u/%02d/", int{date.year()}, unsigned{date.month()},
                            unsigned{date.day()}, HourOfDay(hour));
  constexpr std::size_t kLevelLength = std::string_view("00/").size();
  const int levels_below = static_cast<int>(TreeDepth::kHour) - static_cast<int>(depth);
  // For kDay one level lies below, so "2025/03/07/14/" loses 3 of its 14 characters and
  // "2025/03/07/" remains. This needs the enumerators in order from year to hour.
  path.resize(path.size() - levels_below * kLevelLength);
  return path;
}

std::string HourDirectory(WallSeconds time) {
  return TreeDirectory(chrono::floor<chrono::hours>(LocalReading(time)));
}

std::optional<LocalHour> HourOfDirectory(std::string_view path) {
  constexpr std::size_t kLength = std::string_view("0000/00/00/00/").size();
  if (path.size() < kLength) return std::nullopt;
  // Just the last 14 characters are judged, so any drive path may stand in front.
  path.remove_prefix(path.size() - kLength);
  const auto field = [&](std::size_t at, std::size_t digits) {
    return path[at + digits] == '/' ? ParseNumber<std::uint16_t>(path.substr(at, digits))
                                    : std::nullopt;
  };
  const auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2);
  if (!year || !month || !day || !hour) return std::nullopt;

  const chrono::year_month_day date = chrono::year{*year} / *month / *day;
  // Parsing lets impossible dates such as 2025/02/30 through; they must be turned away before the
  // conversion to days, which would give some other day.
  if (!date.ok() || *hour > 23) return std::nullopt;
  return chrono::local_days{date} + chrono::hours{*hour};
}

LocalHour StartOfNext(TreeDepth depth, LocalHour hour) {
  const chrono::local_days day = chrono::floor<chrono::days>(hour);
  const chrono::year_month_day date{day};
  switch (depth) {
    case TreeDepth::kYear:
      return chrono::local_days{(date.year() + chrono::years{1}) / 1 / 1};
    case TreeDepth::kMonth:
      // Starting from day 1 avoids dates that do not exist, such as 31 January plus one month.
      // December runs on into January of the next year.
      return chrono::local_days{date.year() / date.month() / 1 + chrono::months{1}};
    case TreeDepth::kDay:
      return day + chrono::days{1};
    case TreeDepth::kHour:
      break;
  }
  return hour + chrono::hours{1};
}

int HourOfDay(LocalHour hour) {
  return static_cast<int>((hour - chrono::floor<chrono::days>(hour)).count());
}

std::string MakeHourPath(WallSeconds time) { return FormatLocal(time, "%Y/%m/%d/%H/%M%S-"); }

bool CreateDirectories(const std::string& path) {
  constexpr mode_t kMode = 0755;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return true;

  const std::string parent = std::filesystem::path(path).parent_path();
  // An empty parent ends the recursion for a relative path, and a parent equal to the path ends it
  // at the root.
  if (!parent.empty() && parent != path && !CreateDirectories(parent)) return false;
  // A path with a closing slash has itself without the slash as parent, so the recursion has
  // already made it and EEXIST is success. The same holds when another process was quicker.
  if (::mkdir(path.c_str(), kMode) != 0) return errno == EEXIST;
  ::chmod(path.c_str(), kMode);  // Some file systems have no modes; the directory still serves.
  return true;
}

}  // namespace brask::tovak
