/*
 * Turns mount points and XML elements into entries of the drive table. Mounted drives enter with
 * built-in defaults, whereas listed drives and iSCSI partitions go through AddDrive and bring the
 * operator's settings with them. The iSCSI part keeps no state of its own: it compares a
 * configuration with the mounts that the table recorded last. A target status carries only ids, so
 * those recorded mounts also supply the paths for its log lines.
 */
#include "storage/drive_discovery.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "base/text.h"
#include "host/log.h"
#include "storage/status_message.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

// A drive whose TotalGb() is exactly 2 is still accepted; one with 1 is hidden.
constexpr std::int64_t kSmallestDriveGb = 2;
constexpr SDriveInfo kSystemDrive{.disabled = true, .system = true, .reserve_percent = 10};

bool IsTooSmall(const std::string& path, const DiskSpaceQuery& get_disk_space) {
  const auto space = get_disk_space(path);
  // A drive that cannot be measured does not count as too small, so a failed query does not keep
  // it out of the table.
  if (!space) return false;
  Log(LogLevel::kInfo, "Drive %s total %" PRId64 "GB free %" PRId64 "GB", path.c_str(),
      space->TotalGb(), space->AvailableGb());
  if (space->TotalGb() >= kSmallestDriveGb) return false;
  Log(LogLevel::kWarning, "Hide drive %s - must be > 2GB capacity.", path.c_str());
  return true;
}

// The settings are looked up only for a drive that is new: that reads the settings file.
bool AddDrive(DriveTable& drives, const std::string& path, const HeldDriveSettings& settings_of) {
  return !drives.All().contains(path) && drives.Add(path, settings_of(path));
}

bool AddPreparedDrive(DriveTable& drives, const std::string& name,
                      const HeldDriveSettings& settings_of) {
  const std::string path = WithTrailingSlash(name);
  // The length is that of the name as given, before the slash is added: "/" has 1 character and is
  // refused, while "/a" has 2 and is entered as "/a/".
  if (name.size() < 2 || !AddDrive(drives, path, settings_of)) return false;
  Log(LogLevel::kInfo, "Drive %s added via gantrove.", path.c_str());
  return true;
}

// Flattens the targets of all portals into one list. The same ID under two portals gives two
// entries.
std::vector<NumberedElement> IscsiTargets(const TiXmlElement& archives) {
  std::vector<NumberedElement> targets;
  for (const auto& portal : Children(archives, "Portal")) {
    for (const auto& target : NumberedChildren(&portal, "Target", "ID")) targets.push_back(target);
  }
  return targets;
}

IscsiMounts ReadMounts(const TiXmlElement& archives) {
  IscsiMounts mounts;
  for (const auto& target : IscsiTargets(archives)) {
    // A target without the attribute counts as disabled. Its partitions are left out, so that
    // ApplyIscsiMounts treats drives it held before as gone.
    if (IntAttribute(target.element, "Enabled").value_or(0) == 0) continue;
    for (const auto& partition : Children(target.element, "Partition")) {
      const std::string path = WithTrailingSlash(TextAttribute(partition, "MountPoint"));
      // When two partitions name the same mount point, the later one decides the target.
      if (!path.empty()) mounts[path] = target.number;
    }
  }
  return mounts;
}

void LogIscsi(const std::string& path, int target, const char* event) {
  Log(LogLevel::kInfo, "Drive %s (ID %d) %s via iSCSI.", path.c_str(), target, event);
}

}  // namespace

void AddMountedDrives(DriveTable& drives, const DiskSpaceQuery& get_disk_space) {
  auto found = FileSystemBase::EnumerateDrives(/*make_directory=*/true);
  // Counted before duplicates go: any second entry keeps recordings off the default drive.
  const bool several = found.drives.size() > 1;
  // Sorted first, so that the duplicate removal gets the paths in the same order however they were
  // enumerated.
  std::ranges::sort(found.drives);
  FileSystemBase::RemoveDuplicateDevices(found.drives);
  for (const std::string& path : found.drives) {
    if (IsTooSmall(path, get_disk_space)) continue;
    // A default drive that is the only entry stays enabled, with no reserve. With a second entry
    // found, it enters disabled, marked as system and with a reserve of 10 percent.
    drives.Add(path, several && path == found.default_drive ? kSystemDrive : SDriveInfo{});
  }
}

bool AddListedDrives(DriveTable& drives, const TiXmlElement& storage,
                     const HeldDriveSettings& settings_of) {
  bool added = false;
  for (const auto& disk : Children(storage, "Disk")) {
    for (const auto& list : Children(disk, "Drives")) {
      for (const auto& drive : Children(list, "Drive")) {
        // The |= calls AddPreparedDrive for each listed drive; a short-circuiting || would stop
        // adding after the first new one.
        added |= AddPreparedDrive(drives, TextAttribute(drive, "Name"), settings_of);
      }
    }
  }
  return added;
}

bool ApplyIscsiMounts(DriveTable& drives, const TiXmlElement& archives, ICoreEventer& eventer,
                      const HeldDriveSettings& settings_of) {
  // A copy, because Mounts() returns a reference to what SetMounts overwrites, and the second loop
  // still needs the old state.
  const IscsiMounts held = drives.Mounts();
  const IscsiMounts mounts = ReadMounts(archives);
  bool changed = false;
  for (const auto& [path, target] : held) {
    // A path that only moves to another target, say from ID 3 to 5, is skipped by both loops: no
    // alarm and no change reported. SetMounts alone records the new ID, and the drive's access
    // then follows target 5.
    if (mounts.contains(path) || !drives.Remove(path)) continue;
    LogIscsi(path, target, "disappeared");
    TiXmlElement alarm("Storage");
    AddDriveNotFound(alarm, path, /*alarm=*/true, eventer.GetTime());
    PostStorageXml(eventer, alarm);
    changed = true;
  }
  // Between the two loops, so that a search never takes an iSCSI drive for a local one.
  drives.SetMounts(mounts);
  for (const auto& [path, target] : mounts) {
    if (held.contains(path) || !AddDrive(drives, path, settings_of)) continue;
    LogIscsi(path, target, "discovered");
    changed = true;
  }
  return changed;
}

void ApplyIscsiStatus(DriveTable& drives, const TiXmlElement& archives) {
  for (const auto& target : IscsiTargets(archives)) {
    const auto status = IntAttribute(target.element, "Status");
    // Only 0 and negative values say something about access: 0 makes the target writable, -1
    // inaccessible. A positive or absent status leaves it as it was.
    if (!status || *status > 0) continue;
    const bool writable = *status == 0;
    if (!drives.SetWritable(target.number, writable)) continue;
    // One target can hold several partitions, so each of its paths gets a line. Repeated statuses
    // do not get here, as SetWritable answers false for them.
    for (const auto& [path, id] : drives.Mounts()) {
      if (id == target.number) LogIscsi(path, id, writable ? "now writable" : "inaccessible");
    }
  }
}

}  // namespace brask::tovak
