#include "storage/cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <numeric>

#include "base/text.h"
#include "host/log.h"
#include "storage/recording.h"

namespace brask::tovak {
namespace {

// A data file that is shorter holds little more than its headers.
constexpr off_t kSmallestRecording = 2048;

using PerLevel = std::array<std::size_t, kTreeLevels.size()>;
constexpr std::size_t kYearLevel = 0;
constexpr std::size_t kHourLevel = kTreeLevels.size() - 1;

std::string DescribeLevels(const PerLevel& counts) {
  return Format("%zu[y:%zu, m:%zu, d:%zu, h:%zu]",
                std::accumulate(counts.begin(), counts.end(), std::size_t{0}), counts[0], counts[1],
                counts[2], counts[3]);
}

bool IsCompanion(const Directory::Entry& entry) {
  const std::string_view extension = ExtensionOf(entry.name);
  return entry.type == Directory::Type::kFile &&
         (extension.starts_with(kIndexExtension) || extension.starts_with(kMetadataExtension));
}

std::vector<std::string> ExistingCompanions(const std::string& data_path) {
  std::vector<std::string> paths{IndexPathOf(data_path), MetadataPathOf(data_path)};
  std::erase_if(paths, [](const std::string& path) { return ::access(path.c_str(), F_OK) != 0; });
  return paths;
}

class Cleanup {
 public:
  Cleanup(const CReservations& being_written, const std::atomic<bool>& stop, bool removing,
          const Clock& clock)
      : being_written_(being_written), stop_(stop), removing_(removing), clock_(clock) {}

  void CleanDrive(const std::string& drive) {
    if (stop_ || CleanLevel(drive, "", kYearLevel)) return;
    Log(LogLevel::kTrace, "fs-cleanup - vol %s has no year directories", drive.c_str());
    ++empty_volumes_;
  }

  void LogCounts(std::size_t volumes) const {
    Log(LogLevel::kInfo, "fs-cleanup - vols:%zu  dirs:%s", volumes,
        DescribeLevels(listed_).c_str());
    Log(LogLevel::kInfo, "fs-cleanup - empty vols:%zu, empty dirs:%s", empty_volumes_,
        DescribeLevels(empty_).c_str());
    Log(LogLevel::kInfo, "fs-cleanup - files:%zu, empty files:%zu, orphaned files:%zu", files_,
        empty_files_, orphans_);
  }

 private:
  // Cleans the directories of `level` in `parent`. False when there are none.
  bool CleanLevel(const std::string& drive, const std::string& parent, std::size_t level) {
    const auto names = get_dirs(drive + parent, kTreeLevels[level]);
    listed_[level] += names.size();
    for (auto name = names.begin(); name != names.end() && !stop_; ++name) {
      const std::string child = parent + *name + '/';
      if (level == kHourLevel) {
        CleanHour(drive + child, path_to_time(child));
      } else {
        FinishDirectory(drive + child, level, !CleanLevel(drive, child, level + 1));
      }
    }
    return !names.empty();
  }

  void CleanHour(const std::string& directory, std::optional<PossibleTimes> start) {
    const WallSeconds present_hour = std::chrono::floor<std::chrono::hours>(clock_.Wall());
    if (!start || start->latest >= present_hour) return;

    Directory listing(directory);
    if (!listing) Log(LogLevel::kTrace, "fs-cleanup - error in dir: %s", directory.c_str());
    bool empty = static_cast<bool>(listing);
    std::string data_name;
    for (auto entry = listing.Next(); entry && !stop_; entry = listing.Next()) {
      empty = false;
      if (!IsCompanion(*entry)) continue;
      ++files_;
      data_name.assign(entry->name.substr(0, entry->name.rfind('.'))).append(kDataExtension);
      const auto recording = ParseRecording(*start, data_name);
      if (recording && recording->LatestEnd() <= present_hour) {
        CheckRecording(listing, directory, data_name);
      }
    }
    FinishDirectory(directory, kHourLevel, empty && !stop_);
  }

  void CheckRecording(const Directory& listing, const std::string& directory,
                      const std::string& name) {
    struct stat status {};
    int error = ::fstatat(listing.Descriptor(), name.c_str(), &status, 0) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(status.st_mode)) error = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;

    if (error == ENOENT) {
      rmOrphans(directory + name);
    } else if (error != 0) {
      Log(LogLevel::kTrace, "fs-cleanup - get size error for %s:%d - %s",
          (directory + name).c_str(), error, ErrorText(error).c_str());
    } else if (status.st_size < kSmallestRecording && !being_written_.Has(directory + name)) {
      RemoveEmptyRecording(directory + name, status.st_size);
    }
  }

  void rmOrphans(const std::string& data_path) {
    for (const std::string& path : ExistingCompanions(data_path)) {
      ++orphans_;
      Log(LogLevel::kTrace, "fs-cleanup - orphan file %s", path.c_str());
      RemoveFile(path);
    }
  }

  void RemoveEmptyRecording(const std::string& data_path, unsigned long long size) {
    ++empty_files_;
    Log(LogLevel::kTrace, "fs-cleanup - empty file %s[%llu bytes]", data_path.c_str(), size);
    RemoveFile(data_path);
    for (const std::string& path : ExistingCompanions(data_path)) {
      Log(LogLevel::kTrace, "fs-cleanup -  and file %s", path.c_str());
      RemoveFile(path);
    }
  }

  void RemoveFile(const std::string& path) const {
    if (const int error = removing_ ? RemovePath(path) : 0) {
      Log(LogLevel::kTrace, "fs-cleanup - failed to remove %s:%d - %s", path.c_str(), error,
          ErrorText(error).c_str());
    }
  }

  // The removal is always tried, since the directory may have become empty just now.
  void FinishDirectory(const std::string& directory, std::size_t level, bool was_empty) {
    if (was_empty) {
      Log(LogLevel::kTrace, "fs-cleanup - remove empty dir: %s", directory.c_str());
      ++empty_[level];
    }
    if (!removing_ || ::rmdir(directory.c_str()) == 0) return;
    if (const int error = errno; error != ENOTEMPTY && error != ENOENT) {
      Log(LogLevel::kTrace, "fs-cleanup%s failed to remove dir %s: %d - %s",
          level == kYearLevel ? ":" : " -", directory.c_str(), error, ErrorText(error).c_str());
    }
  }

  const CReservations& being_written_;
  const std::atomic<bool>& stop_;
  const bool removing_;
  const Clock& clock_;

  PerLevel listed_{};
  PerLevel empty_{};
  std::size_t empty_volumes_ = 0;
  std::size_t files_ = 0;
  std::size_t empty_files_ = 0;
  std::size_t orphans_ = 0;
};

}  // namespace

void do_cleanup(const DriveList& drives, const CReservations& being_written,
                const std::atomic<bool>& stop, bool removing, const Clock& clock) {
  if (stop) return;
  Log(LogLevel::kInfo,
      "fs-cleanup - %s empty dirs, empty ps files, and orphaned index/metadata files.",
      removing ? "Removing" : "Reporting");
  const SteadyTime start = clock.Steady();
  Cleanup cleanup(being_written, stop, removing, clock);
  for (const std::string& drive : drives) cleanup.CleanDrive(drive);
  if (stop) {
    Log(LogLevel::kInfo, "fs-cleanup - interrupted");
    return;
  }
  cleanup.LogCounts(drives.size());
  Log(LogLevel::kInfo, "fs-cleanup - elapsed %f seconds",
      std::chrono::duration<double>(clock.Steady() - start).count());
}

}  // namespace brask::tovak
