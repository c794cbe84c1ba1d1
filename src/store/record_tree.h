#pragma once

// Where recordings lie on a drive, by the local time at which each was opened:
//
//   <drive>/2025/03/07/14/0509-0A1B2C3D.ps    data: minute, second, stream id
//                         0509-0A1B2C3D.psi   its index
//                         0509-0A1B2C3D.psm   metadata, which only other programs write

#include <chrono>
#include <string>
#include <string_view>

#include "base/time.h"

namespace brask::tovak {

inline constexpr const char* kDataExtension = ".ps";
inline constexpr const char* kIndexExtension = ".psi";
inline constexpr const char* kMetadataExtension = ".psm";

// The recorder closes every recording at this age.
inline constexpr std::chrono::seconds kRecordingSpan{300};

// "2025/03/07/14/". Empty when the local time cannot be formed.
[[nodiscard]] std::string HourDirectory(WallSeconds time);

// "2025/03/07/14/0509-", which the stream id follows. Empty when the local time cannot be formed.
[[nodiscard]] std::string MakeHourPath(WallSeconds time);

[[nodiscard]] inline std::string IndexPathOf(std::string_view data_path) {
  return std::string(data_path) + 'i';
}
[[nodiscard]] inline std::string MetadataPathOf(std::string_view data_path) {
  return std::string(data_path) + 'm';
}

// Creates a directory and its missing parents, each with mode 0755 whatever the umask. True when
// something exists at `path` afterwards.
bool CreateDirectories(const std::string& path);

}  // namespace brask::tovak
