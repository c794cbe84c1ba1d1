#pragma once

// The storage settings, and their form in host messages and in the settings file:
//
//   <Storage ID TimeLapse ContentAge FSCleanupRemoves PreserveExpirationAudioWithVideo>
//     <Expiration Type Days/>
//     <Devices> ... <Input> <Schedule> <Entry FirstHour LastHour TimeLapse/>
//     <Drive Name Enabled Percent/>

#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "base/ids.h"
#include "base/time.h"
#include "storage/drive_table.h"
#include "storage/retention_rules.h"
#include "storage/schedule.h"

namespace brask::tovak {

struct StorageSettings {
  int time_lapse = 0;
  std::chrono::seconds content_age{0};
  std::atomic<bool> cleanup_removes = true;  // The sweeper's thread reads it.
  bool preserve_audio = false;
  std::map<InputKey, Schedule> schedules;
  // Whether each drive that is configured but not in the drive table is meant to be enabled.
  std::map<std::string, bool> absent_drives;
};

// Takes over the attributes and schedules that `storage` gives; all else keeps its value.
void ReadSettings(const TiXmlElement& storage, StorageSettings& settings);

// Nothing when `storage` gives no valid global rule.
[[nodiscard]] std::optional<RetentionDays> ReadGlobalRule(const TiXmlElement& storage);

// Applies the "Drive" children, and adds to `alarms` each that names an absent drive. Answers
// whether one named a present drive.
bool ReadDriveSettings(const TiXmlElement& storage, StorageSettings& settings, DriveTable& drives,
                       TiXmlElement& alarms, WallTime now);

// The settings of a drive that enters the table: its "Drive" in `saved`, the "Storage" of the
// settings file, and over that whether the host has since enabled it while it was absent.
[[nodiscard]] SDriveInfo HeldSettings(const TiXmlElement* saved, const StorageSettings& settings,
                                      const std::string& path);

// Brings `storage` up to date. What else it holds stays, in its place.
void WriteSettings(const StorageSettings& settings, RetentionDays global_rule,
                   const DriveMap& drives, TiXmlElement& storage);

}  // namespace brask::tovak
