#pragma once

// Where recordings lie on a drive, by the local time at which each was opened:
//
//   <drive>/2025/03/07/14/0509-0A1B2C3D.ps    data: minute, second, stream id
//                         0509-0A1B2C3D.psi   its index
//                         0509-0A1B2C3D.psm   metadata, which only other programs write

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_time.h"
#include "container/ps_types.h"

namespace brask::tovak {

inline constexpr const char* kDataExtension = ".ps";
inline constexpr const char* kIndexExtension = ".psi";
inline constexpr const char* kMetadataExtension = ".psm";

// The recorder closes every recording at this age.
inline constexpr std::chrono::seconds kRecordingSpan{300};

enum class TreeDepth { kYear, kMonth, kDay, kHour };

// "2025/", "2025/03/", "2025/03/07/" or "2025/03/07/14/".
[[nodiscard]] std::string TreeDirectory(LocalHour hour, TreeDepth depth = TreeDepth::kHour);

// The last of those for the local time of `time`.
[[nodiscard]] std::string HourDirectory(WallSeconds time);

// The hour that a path ending in "2025/03/07/14/" names.
[[nodiscard]] std::optional<LocalHour> HourOfDirectory(std::string_view path);

// The first hour of the year, month, day or hour that follows the one in which `hour` lies.
[[nodiscard]] LocalHour StartOfNext(TreeDepth depth, LocalHour hour);

// 0 to 23.
[[nodiscard]] int HourOfDay(LocalHour hour);

// "2025/03/07/14/0509-", which the stream id follows. Empty when the local time cannot be formed.
[[nodiscard]] std::string MakeHourPath(WallSeconds time);

[[nodiscard]] inline std::string MetadataPathOf(std::string_view data_path) {
  return std::string(data_path) + 'm';
}

// Creates a directory and its missing parents, each with mode 0755 whatever the umask. True when
// something exists at `path` afterwards.
bool CreateDirectories(const std::string& path);

}  // namespace brask::tovak
