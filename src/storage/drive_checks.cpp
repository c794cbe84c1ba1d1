#include "storage/drive_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <cerrno>

#include "base/file_descriptor.h"
#include "base/text.h"
#include "host/log.h"
#include "storage/recording.h"
#include "store/drive_root.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

using TestBlock = std::array<std::uint8_t, 4096>;

constexpr const char* kTestDirectory = "tovak/";

// The outcome of a step that failed with `error`.
DriveTest FailureOf(int error) {
  return error == ENOSPC ? DriveTest::kNoSpace : DriveTest::kFailed;
}

bool Remove(const std::string& path) {
  const int error = RemovePath(path);
  if (error == 0) return true;
  Log(LogLevel::kError, "RWT - remove %s, %s", path.c_str(), ErrorText(error).c_str());
  return false;
}

// Through the drive's root, so that the directory never lands beneath a mount that goes meanwhile.
DriveTest Create(const std::string& drive, const std::string& directory, bool mount_point) {
  if (CreateDirectoriesBelow(drive, kTestDirectory, mount_point)) return DriveTest::kPassed;
  const int error = errno;
  Log(LogLevel::kError, "RWT - create %s, %s", directory.c_str(), ErrorText(error).c_str());
  return FailureOf(error);
}

// errno is cleared first, so that a failure that sets none does not pass for want of room.
DriveTest Write(const std::string& path, const TestBlock& block) {
  errno = 0;
  auto file = FileDescriptor::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (file && file.WriteAt(0, block.data(), block.size()) && file.Close()) {
    return DriveTest::kPassed;
  }
  const int error = errno;
  Log(LogLevel::kError, "RWT - write %s, failed: %s", path.c_str(), ErrorText(error).c_str());
  return FailureOf(error);
}

bool ReadBack(const std::string& path, const TestBlock& written) {
  TestBlock block{};
  const auto file = FileDescriptor::Open(path, O_RDONLY);
  if (!file || file.ReadAt(0, block.data(), block.size()) != block.size()) {
    Log(LogLevel::kError, "RWT - read %s, failed: %s", path.c_str(), ErrorText(errno).c_str());
    return false;
  }
  if (block == written) return true;
  Log(LogLevel::kError, "RWT - compare %s, failed", path.c_str());
  return false;
}

}  // namespace

std::optional<DiskSpace> MeasureDrive(const std::string& drive) {
  struct statvfs space {};
  if (::statvfs(drive.c_str(), &space) != 0) {
    Log(LogLevel::kError, "GDS - %s, %s", drive.c_str(), ErrorText(errno).c_str());
    return std::nullopt;
  }
  return DiskSpace{std::uint64_t{space.f_blocks} * space.f_frsize,
                   std::uint64_t{space.f_bavail} * space.f_frsize};
}

bool HasLostItsMount(const std::string& drive, const SDriveInfo& info) {
  return info.mount_point && !IsMountPoint(drive);
}

DriveTest ReadWriteTest(const std::string& drive, std::uint8_t& fill, bool mount_point) {
  const std::string directory = drive + kTestDirectory;
  const std::string path = directory + "test.bin";
  if (!Remove(path) || !Remove(directory)) return DriveTest::kFailed;
  if (const DriveTest created = Create(drive, directory, mount_point);
      created != DriveTest::kPassed) {
    return created;
  }
  TestBlock block;
  block.fill(fill++);
  if (const DriveTest written = Write(path, block); written != DriveTest::kPassed) return written;
  return ReadBack(path, block) ? DriveTest::kPassed : DriveTest::kFailed;
}

std::uint64_t AllocatedBytes(const std::string& data_path) {
  constexpr std::uint64_t kBlockBytes = 512;  // The unit of st_blocks, whatever the file system.
  std::uint64_t bytes = 0;
  for (const auto& path : {data_path, IndexPathOf(data_path), MetadataPathOf(data_path)}) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BLOCKS, &status) == 0) {
      bytes += status.stx_blocks * kBlockBytes;
    }
  }
  return bytes;
}

}  // namespace brask::tovak
