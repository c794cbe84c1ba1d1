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

namespace brask::tovak {
namespace {

using TestBlock = std::array<std::uint8_t, 4096>;

std::int64_t WholeGb(std::uint64_t blocks, std::uint64_t block_size) {
  return static_cast<std::int64_t>(blocks * block_size >> 30);
}

bool Remove(const std::string& path) {
  const int error = RemovePath(path);
  if (error == 0) return true;
  Log(LogLevel::kError, "RWT - remove %s, %s", path.c_str(), ErrorText(error).c_str());
  return false;
}

bool Create(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0777) == 0) return true;
  Log(LogLevel::kError, "RWT - create %s, %s", directory.c_str(), ErrorText(errno).c_str());
  return false;
}

bool Write(const std::string& path, const TestBlock& block) {
  auto file = FileDescriptor::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (file && file.WriteAt(0, block.data(), block.size()) && file.Close()) return true;
  Log(LogLevel::kError, "RWT - write %s, failed: %s", path.c_str(), ErrorText(errno).c_str());
  return false;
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
  return DiskSpace{WholeGb(space.f_blocks, space.f_frsize),
                   WholeGb(space.f_bavail, space.f_frsize)};
}

bool ReadWriteTest(const std::string& drive, std::uint8_t fill) {
  const std::string directory = drive + "tovak/";
  const std::string path = directory + "test.bin";
  TestBlock block;
  block.fill(fill);
  return Remove(path) && Remove(directory) && Create(directory) && Write(path, block) &&
         ReadBack(path, block);
}

}  // namespace brask::tovak
