// Finds the hours that hold recordings. The walk follows the calendar of the record tree and not
// the passing of time, so it meets each directory once, whatever the local clock did.

#include <sys/stat.h>

#include <algorithm>

#include "host/log.h"
#include "store/file_system_base.h"

namespace brask::tovak {
namespace {

// Each hour of a search asks this four times: a bare stat spares building a filesystem path.
bool IsDirectory(const std::string& path) {
  Log(LogLevel::kTrace, "dir exists %s", path.c_str());
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void LogScan(const HourFiles& files) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(files.Hour())};
  Log(LogLevel::kTrace, "SEARCH: %04d-%02u-%02u hour %02d matched %zu files.", int{date.year()},
      unsigned{date.month()}, unsigned{date.day()}, HourOfDay(files.Hour()), files.Count());
}

}  // namespace

bool FileSystemBase::YearDirExists(LocalHour hour) const {
  return DirExists(hour, TreeDepth::kYear);
}

bool FileSystemBase::MonthDirExists(LocalHour hour) const {
  return DirExists(hour, TreeDepth::kMonth);
}

bool FileSystemBase::DayDirExists(LocalHour hour) const { return DirExists(hour, TreeDepth::kDay); }

bool FileSystemBase::HourDirExists(LocalHour hour) const {
  return DirExists(hour, TreeDepth::kHour);
}

bool FileSystemBase::DirExists(LocalHour hour, TreeDepth depth) const {
  std::string directory = TreeDirectory(hour, depth);
  directory.pop_back();
  return DirExists(directory);
}

bool FileSystemBase::DirExists(const std::string& directory) const {
  const auto holds_it = [&](const std::string& drive) { return IsDirectory(drive + directory); };
  return std::ranges::any_of(GetDrives(DriveKinds::kAll, nullptr), holds_it) ||
         CloudDirExists(directory);
}

// The hour's path is formatted once: each level above it ends at one of its slashes.
std::optional<TreeDepth> FileSystemBase::FirstMissing(LocalHour hour) const {
  const std::string path = TreeDirectory(hour);
  std::size_t slash = 0;
  for (const TreeDepth depth :
       {TreeDepth::kYear, TreeDepth::kMonth, TreeDepth::kDay, TreeDepth::kHour}) {
    slash = path.find('/', slash + (depth == TreeDepth::kYear ? 0 : 1));
    if (!DirExists(path.substr(0, slash))) return depth;
  }
  return std::nullopt;
}

std::optional<LocalHour> FileSystemBase::FindNextHour(LocalHour hour, LocalSeconds end) const {
  while (hour < end) {
    const auto missing = FirstMissing(hour);
    if (!missing) return hour;
    hour = StartOfNext(*missing, hour);
  }
  return std::nullopt;
}

HourFiles FileSystemBase::ScanHour(LocalHour hour, std::span<const SearchKey> wanted,
                                   HourNames names) const {
  const auto kept = names == HourNames::kAll ? std::nullopt : std::optional(wanted);
  HourFiles local(hour, GetDrives(DriveKinds::kLocal, nullptr), kept);
  if (local.Count() != 0) return local;
  ScanCloudHour(hour, wanted);
  return {hour, GetDrives(DriveKinds::kArchives, nullptr), kept};
}

std::optional<HourFiles> FileSystemBase::FindHourFiles(LocalHour hour, LocalSeconds end,
                                                       std::span<const SearchKey> wanted,
                                                       HourNames names) const {
  const auto found = FindNextHour(hour, end);
  if (!found) {
    Log(LogLevel::kTrace, "SEARCH: didn't find any subsequent hours with matching files.");
    return std::nullopt;
  }
  HourFiles files = ScanHour(*found, wanted, names);
  LogScan(files);
  return files;
}

}  // namespace brask::tovak
