#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "store/file_system_base.h"

namespace brask::tovak {

struct SDriveInfo {
  static constexpr int kSpaceError = 4;  // The last disk-space query failed.
  static constexpr int kWriteError = 8;  // The last read/write test failed.

  bool disabled = false;
  bool system = false;
  int reserve_percent = 0;
  int error_flags = 0;
  // The last read/write test failed only for want of room. That is no error: the drive takes part
  // in making room, which tests it again once it has deleted there.
  bool full = false;
  // A file system of its own was mounted at the drive's root when it entered the table. Without
  // one there, the drive counts as pulled out.
  bool mount_point = false;
  // The last check found nothing mounted at the root. Such a drive is looked at again at each
  // choice of a drive, so that it is used as soon as a file system is mounted there.
  bool unmounted = false;
  int reported_state = 0;  // The alarm that the host was last told of; 0 for none.
};

// By path, with its final '/'.
using DriveMap = std::map<std::string, SDriveInfo>;
// The iSCSI target id by mount point.
using IscsiMounts = std::map<std::string, int>;

// The record drives. Only the worker changes them; a search may call GetEnabledDrives meanwhile.
class DriveTable {
 public:
  // Stays valid, iterators included, across Set.
  [[nodiscard]] const DriveMap& All() const { return drives_; }
  // The innermost drive that `path` lies on. Nothing for a path that climbs with "..".
  [[nodiscard]] std::optional<std::string> OwnerOf(const std::string& path) const;
  // Each answers whether the table changed. A drive enters with `info`, so that no reader sees it
  // without its settings, and Add notes whether its root is a mount point; one that is present
  // already keeps what it has.
  bool Add(const std::string& path, SDriveInfo info = {});
  bool Remove(const std::string& path);
  void Set(const std::string& path, const SDriveInfo& info);

  [[nodiscard]] const IscsiMounts& Mounts() const { return mounts_; }
  void SetMounts(IscsiMounts mounts);
  // Answers whether the target's state changed.
  bool SetWritable(int target, bool writable);

  // The drives that are enabled and accessible; and of those, the ones without an error.
  [[nodiscard]] DriveList GetEnabledDrives() const { return Select(0); }
  [[nodiscard]] DriveList GetHealthyDrives() const { return Select(~0); }

 private:
  DriveList Select(int barred_errors) const;
  // An iSCSI mount is accessible only while its target is writable; any other drive always is.
  bool CheckDrivePath(const std::string& path) const;

  mutable std::mutex mutex_;  // Held for every change, and by readers off the worker.
  DriveMap drives_;
  IscsiMounts mounts_;
  std::set<int> writable_targets_;
};

}  // namespace brask::tovak
