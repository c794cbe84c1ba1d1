#include "store/drive_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/file_descriptor.h"

namespace brask::tovak {
namespace {

constexpr mode_t kDirectoryMode = 0755;

bool IsMountPointAt(int directory) {
  struct stat own {};
  struct stat parent {};
  return ::fstat(directory, &own) == 0 && ::fstatat(directory, "..", &parent, 0) == 0 &&
         own.st_dev != parent.st_dev;
}

// The directory `name` in `parent`, made when it is missing.
FileDescriptor EnterDirectory(const FileDescriptor& parent, const std::string& name) {
  if (::mkdirat(parent.Get(), name.c_str(), kDirectoryMode) == 0) {
    // Some file systems have no modes; the directory still serves.
    ::fchmodat(parent.Get(), name.c_str(), kDirectoryMode, 0);
  } else if (errno != EEXIST) {
    return {};
  }
  return FileDescriptor(::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

bool IsMountPoint(const std::string& directory) {
  const auto root = FileDescriptor::Open(directory, O_PATH | O_DIRECTORY);
  return root && IsMountPointAt(root.Get());
}

bool CreateDirectoriesBelow(const std::string& root, std::string_view relative, bool mount_point) {
  auto directory = FileDescriptor::Open(root, O_RDONLY | O_DIRECTORY);
  if (!directory) return false;
  if (mount_point && !IsMountPointAt(directory.Get())) {
    errno = ENODEV;
    return false;
  }
  while (!relative.empty()) {
    const std::size_t end = relative.find('/');
    const std::string name(relative.substr(0, end));
    relative.remove_prefix(end == relative.npos ? relative.size() : end + 1);
    if (name.empty()) continue;
    directory = EnterDirectory(directory, name);
    if (!directory) return false;
  }
  return true;
}

}  // namespace brask::tovak
