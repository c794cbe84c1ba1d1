/*
 * Holds the record drives and decides which of them may be used, by joining their settings with
 * the iSCSI mounts and the set of writable targets. Select does so under the lock that every
 * change takes, so a search on another thread gets a consistent list. OwnerOf reads without the
 * lock and therefore belongs on the worker.
 */
#include "storage/drive_table.h"

#include <algorithm>
#include <utility>

#include "store/drive_root.h"

namespace brask::tovak {

std::optional<std::string> DriveTable::OwnerOf(const std::string& path) const {
  // Of the drives that are prefixes of one path, the longest sorts last.
  const auto owner = std::find_if(drives_.rbegin(), drives_.rend(),
                                  [&](const auto& drive) { return path.starts_with(drive.first); });
  if (owner == drives_.rend()) return std::nullopt;
  // The search starts at the drive's own final slash: for "/a/" and "/a/../b" it begins at index 2
  // and finds "/../" right there.
  const bool climbs = path.find("/../", owner->first.size() - 1) != std::string::npos;
  return climbs ? std::nullopt : std::optional(owner->first);
}

bool DriveTable::Add(const std::string& path, SDriveInfo info) {
  info.mount_point = IsMountPoint(path);  // Before the lock, which is never held at a disk.
  const std::lock_guard lock(mutex_);
  return drives_.try_emplace(path, info).second;
}

bool DriveTable::Remove(const std::string& path) {
  const std::lock_guard lock(mutex_);
  return drives_.erase(path) != 0;
}

void DriveTable::Set(const std::string& path, const SDriveInfo& info) {
  const std::lock_guard lock(mutex_);
  // Throws std::out_of_range for an absent path instead of entering it.
  drives_.at(path) = info;
}

void DriveTable::SetMounts(IscsiMounts mounts) {
  const std::lock_guard lock(mutex_);
  mounts_ = std::move(mounts);
}

bool DriveTable::SetWritable(int target, bool writable) {
  const std::lock_guard lock(mutex_);
  return writable ? writable_targets_.insert(target).second : writable_targets_.erase(target) != 0;
}

DriveList DriveTable::Select(int barred_errors) const {
  const std::lock_guard lock(mutex_);
  DriveList paths;
  for (const auto& [path, info] : drives_) {
    // A mask of 0 lets any error pass; ~0 bars a drive with any flag set. `full` and `unmounted`
    // are not flags and exclude nothing here.
    if (!info.disabled && (info.error_flags & barred_errors) == 0 && CheckDrivePath(path)) {
      paths.push_back(path);
    }
  }
  return paths;
}

bool DriveTable::CheckDrivePath(const std::string& path) const {
  const auto mount = mounts_.find(path);
  return mount == mounts_.end() || writable_targets_.contains(mount->second);
}

}  // namespace brask::tovak
