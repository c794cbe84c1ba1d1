#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/ids.h"
#include "store/hour_files.h"
#include "store/record_tree.h"

namespace qo::archiving {
class IScanner;
struct SDirEntry;
}  // namespace qo::archiving

namespace brask::tovak {

enum class DriveKinds : unsigned { kNone = 0, kLocal = 1, kArchives = 2, kAll = 3 };

constexpr DriveKinds operator&(DriveKinds left, DriveKinds right) {
  return DriveKinds{static_cast<unsigned>(left) & static_cast<unsigned>(right)};
}
constexpr bool Includes(DriveKinds kinds, DriveKinds kind) { return (kinds & kind) == kind; }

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
  // directory and its missing parents, the drive's own included; a failure of that shows when the
  // file is created. The recorder makes its directories through CFileSystem, which knows whether a
  // drive has lost its mount.
  [[nodiscard]] static std::string MakeRecordFileName(const std::string& drive, WallSeconds time,
                                                      StreamId stream, bool make_directory);

  // hour_scan.cpp

  // Whether that directory exists on a drive, in a mirror or in an object store.
  [[nodiscard]] bool YearDirExists(LocalHour hour) const;
  [[nodiscard]] bool MonthDirExists(LocalHour hour) const;
  [[nodiscard]] bool DayDirExists(LocalHour hour) const;
  [[nodiscard]] bool HourDirExists(LocalHour hour) const;

  // The first hour from `hour` on that has a directory and begins before `end`.
  [[nodiscard]] std::optional<LocalHour> FindNextHour(LocalHour hour, LocalSeconds end) const;

  // The data files of the hour on the record drives or, only when those have none, on the archive
  // targets. Only the files of `wanted` devices are fetched from object stores; `names` chooses
  // which names are kept.
  [[nodiscard]] HourFiles ScanHour(LocalHour hour, std::span<const SearchKey> wanted,
                                   HourNames names = HourNames::kAll) const;

  // FindNextHour, then ScanHour. The hour that it finds may hold no files.
  [[nodiscard]] std::optional<HourFiles> FindHourFiles(LocalHour hour, LocalSeconds end,
                                                       std::span<const SearchKey> wanted,
                                                       HourNames names = HourNames::kAll) const;
  [[nodiscard]] std::optional<HourFiles> FindNextHourFiles(LocalHour hour, LocalSeconds end) const {
    return FindHourFiles(hour, end, {});
  }

  // cloud_scan.cpp

  // Fetches what the mirrors of the object stores lack to open the hour's wanted recordings: the
  // index and the head of the data file. Blocks until that is done. Frames follow at playback.
  void ScanCloudHour(LocalHour hour, std::span<const SearchKey> wanted) const;

  // The same for these data files and indexes of one store's mirror. Each is tried once at most;
  // a transfer that fails shows as a missing file.
  static void FetchMissing(qo::archiving::IScanner& store, std::vector<std::string> paths);

  // True unless the name carries the id of a stream of a wanted device.
  [[nodiscard]] static bool IsExcludedFile(const qo::archiving::SDirEntry& file,
                                           std::span<const SearchKey> wanted);

 private:
  bool DirExists(LocalHour hour, TreeDepth depth) const;
  // `directory` is relative to the drives, without its closing slash.
  bool DirExists(const std::string& directory) const;
  bool CloudDirExists(const std::string& directory) const;
  std::optional<TreeDepth> FirstMissing(LocalHour hour) const;
};

}  // namespace brask::tovak
