#pragma once

// Each check logs its own failure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brask::tovak {

// In whole GiB, rounded down.
struct DiskSpace {
  std::int64_t total_gb = 0;
  std::int64_t available_gb = 0;
};

using DiskSpaceQuery = std::function<std::optional<DiskSpace>(const std::string& drive)>;

[[nodiscard]] std::optional<DiskSpace> MeasureDrive(const std::string& drive);

// Makes "tovak/test.bin" on the drive anew, fills it with `fill` and reads it back.
[[nodiscard]] bool ReadWriteTest(const std::string& drive, std::uint8_t fill);

}  // namespace brask::tovak
