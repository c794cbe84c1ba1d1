#include "store/file_system_base.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "base/directory.h"
#include "base/text.h"
#include "host/log.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

std::string MountPath() {
  const char* value = std::getenv("QARV_MNT_PATH");  // NOLINT(concurrency-mt-unsafe): only read
  return value != nullptr && *value != '\0' ? value : "/mnt/qarv/0/";
}

// Up to and including the last '/'.
std::string DirectoryPart(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// "/mnt/qarv/" for "/mnt/qarv/0/". The root is its own parent.
std::string ParentOf(const std::string& directory) {
  const auto last = directory.find_last_not_of('/');
  const auto parent =
      last == std::string::npos ? directory : DirectoryPart(directory.substr(0, last));
  return parent.empty() ? "./" : parent;
}

// Anything counts, a dangling link too.
bool IsTaken(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// "a" for 1, "z" for 26, "aa" for 27.
std::string Suffix(unsigned number) {
  constexpr unsigned kLetters = 26;
  std::string suffix;
  for (; number > 0; number = (number - 1) / kLetters) {
    suffix.insert(suffix.begin(), static_cast<char>('a' + (number - 1) % kLetters));
  }
  return suffix;
}

std::string FreeDataPath(const std::string& stem) {
  std::string path = stem + kDataExtension;
  for (unsigned number = 1; IsTaken(path); ++number) {
    if (number == 1) Log(LogLevel::kWarning, "Duplicate file name %s", path.c_str());
    path = stem + Suffix(number) + kDataExtension;
  }
  return path;
}

}  // namespace

bool Admits(const ArchiveFilter* filter, int archive_id) {
  if (filter == nullptr) return true;
  const auto entry = filter->find(archive_id);
  return entry == filter->end() || entry->second;
}

DriveList FileSystemBase::GetDrives(DriveKinds kinds, const ArchiveFilter* /*filter*/) const {
  if (!Includes(kinds, DriveKinds::kLocal)) return {};
  DriveList drives = EnumerateDrives(/*make_directory=*/false).drives;
  RemoveDuplicateDevices(drives);
  return drives;
}

ArchiveTargets FileSystemBase::GetCloudDrives(DriveKinds /*kinds*/,
                                              const ArchiveFilter* /*filter*/) const {
  return {};
}

FileSystemBase::FoundDrives FileSystemBase::EnumerateDrives(bool make_directory) {
  const std::string mount_path = MountPath();
  if (make_directory) CreateDirectories(DirectoryPart(mount_path));

  const std::string parent = ParentOf(DirectoryPart(mount_path));
  FoundDrives found{.default_drive = parent + "0/"};
  if (!mount_path.ends_with('/')) return found;
  for (Directory listing(parent); const auto entry = listing.Next();) {
    found.drives.push_back(parent + std::string(entry->name) + '/');
  }
  return found;
}

void FileSystemBase::RemoveDuplicateDevices(DriveList& drives) {
  std::set<dev_t> seen;
  std::erase_if(drives, [&](const std::string& drive) {
    struct stat status {};
    if (::stat(drive.c_str(), &status) != 0 || seen.insert(status.st_dev).second) return false;
    Log(LogLevel::kWarning, "Drive %s removed because device 0x%x has already been seen",
        drive.c_str(), static_cast<unsigned>(status.st_dev));
    return true;
  });
}

std::string FileSystemBase::MakeRecordFileName(const std::string& drive, WallSeconds time,
                                               StreamId stream, bool make_directory) {
  std::string directory = drive + HourDirectory(time);
  if (make_directory) CreateDirectories(directory);
  if (stream == StreamId{}) return directory;
  return FreeDataPath(drive + MakeHourPath(time) + Format("%08X", stream.Value()));
}

}  // namespace brask::tovak
