#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/time.h"

namespace qo::archiving {
class IScanner;
}

namespace brask::tovak {

enum class DriveKinds : unsigned { kNone = 0, kLocal = 1, kArchives = 2, kAll = 3 };

constexpr DriveKinds operator&(DriveKinds left, DriveKinds right) {
  return DriveKinds{static_cast<unsigned>(left) & static_cast<unsigned>(right)};
}
constexpr bool Includes(DriveKinds kinds, DriveKinds kind) { return (kinds & kind) == kind; }

// Directory paths that end with '/', in the order in which readers search them.
using DriveList = std::vector<std::string>;
using ArchiveTargets = std::vector<std::shared_ptr<qo::archiving::IScanner>>;

// By archive id. Only an id that maps to false is left out; a null filter admits every target.
using ArchiveFilter = std::map<int, bool>;
[[nodiscard]] bool Admits(const ArchiveFilter* filter, int archive_id);

// Tells readers where recordings may lie. Searches call it on host threads, so an implementation
// whose lists change hands out copies taken under its own lock.
class FileSystemBase {
 public:
  struct FoundDrives {
    DriveList drives;
    std::string default_drive;  // Named whether it exists or not.
  };

  virtual ~FileSystemBase() = default;

  // The record drives, then the mounted paths of the archive targets. The base class knows only
  // the drives under the mount path.
  [[nodiscard]] virtual DriveList GetDrives(DriveKinds kinds, const ArchiveFilter* filter) const;
  [[nodiscard]] virtual ArchiveTargets GetCloudDrives(DriveKinds kinds,
                                                      const ArchiveFilter* filter) const;

  // Every entry beside the mount path, which is QARV_MNT_PATH or else /mnt/qarv/0/. A value that
  // does not end with '/' lists none. `make_directory` creates the mount path first.
  [[nodiscard]] static FoundDrives EnumerateDrives(bool make_directory);

  // Keeps the first drive of each device, and every drive whose device cannot be told.
  static void RemoveDuplicateDevices(DriveList& drives);

  // The path for a new recording of `stream`, opened at `time`. It is never that of an existing
  // file: a name that is taken is logged and gets the first free suffix of "a", "b", ... "z",
  // "aa", ... For stream 0 the answer is the hour directory. `make_directory` creates the hour
  // directory; a failure of that shows when the file is created.
  [[nodiscard]] static std::string MakeRecordFileName(const std::string& drive, WallSeconds time,
                                                      StreamId stream, bool make_directory);
};

}  // namespace brask::tovak
