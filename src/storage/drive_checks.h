#pragma once

// Each check logs its own failure.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/drive_table.h"

namespace brask::tovak {

struct DiskSpace {
  // In whole GiB, rounded down.
  [[nodiscard]] std::int64_t TotalGb() const { return WholeGb(total_bytes); }
  [[nodiscard]] std::int64_t AvailableGb() const { return WholeGb(available_bytes); }
  [[nodiscard]] static std::int64_t WholeGb(std::uint64_t bytes) {
    return static_cast<std::int64_t>(bytes >> 30);
  }

  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;  // To others than root.
};

using DiskSpaceQuery = std::function<std::optional<DiskSpace>(const std::string& drive)>;

[[nodiscard]] std::optional<DiskSpace> MeasureDrive(const std::string& drive);

// Whether the drive's root was a mount point and has no file system of its own now: the disk
// beneath must not be measured, tested or written as if it were the drive's. Looks only at the
// root and its parent.
[[nodiscard]] bool HasLostItsMount(const std::string& drive, const SDriveInfo& info);

// How a drive fared in the read/write test.
enum class DriveTest {
  kPassed,
  kNoSpace,  // It failed only because the drive had no room for the file.
  kFailed,
};

// Makes "tovak/test.bin" on the drive anew, fills it with `fill` and reads it back. `fill` moves
// on to its next value whenever a test comes to write the file, so that one write differs from
// the last. With `mount_point`, it creates nothing unless a file system is mounted at the root.
[[nodiscard]] DriveTest ReadWriteTest(const std::string& drive, std::uint8_t& fill,
                                      bool mount_point);

// What the files of the recording whose data file is `data_path` take on their drive. A missing
// file takes nothing.
[[nodiscard]] std::uint64_t AllocatedBytes(const std::string& data_path);

}  // namespace brask::tovak
