#pragma once

#include <tinyxml.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "storage/drive_checks.h"
#include "storage/drive_table.h"
#include "storage/fs_hours.h"
#include "storage/settings.h"

namespace brask::tovak {

// Checks the drives, and tells the host of their state and of the storage alarms.
class StatusReporter {
 public:
  StatusReporter(ICoreEventer& eventer, const Clock& clock, DriveTable& drives,
                 StorageSettings& settings, FsHours& hours, DiskSpaceQuery get_disk_space);

  // Tests every drive, and posts the result with the age of the oldest deletable recording.
  void PostFullReport();

  // Checks a drive at once as the full report does, and posts its alarm when that changes. A drive
  // that fails the read/write test only for want of room stays in use, as a full one.
  void TestDrive(const std::string& path);

  // Each posts the drives' alarms when it changes the state.
  void SetRecordingNotPossible() { ChangeRecordingState(false); }
  void ClearRecordingNotPossible() { ChangeRecordingState(true); }
  [[nodiscard]] bool IsRecordingPossible() const { return recording_possible_; }

  void NoteMakingRoom() { last_room_time_ = clock_.WallInSeconds(); }
  void SetRecordingMbps(double mbps) { recording_mbps_ = mbps; }

 private:
  void ChangeRecordingState(bool possible);
  std::optional<WallSeconds> FindOldestDeletable();
  void LogSearchTime(std::chrono::microseconds elapsed);
  TiXmlElement& AddDrive(TiXmlElement& storage, const std::string& path);
  void CheckDrive(const std::string& path, TiXmlElement& drive);
  // Measures and tests the drive, and records the outcome in the table.
  std::optional<DiskSpace> Check(const std::string& path);
  void AddAlarm(const std::string& path, TiXmlElement& drive);
  void UpdateContentAgeAlarm(std::optional<WallSeconds> oldest, TiXmlElement& storage);

  ICoreEventer& eventer_;
  const Clock& clock_;
  DriveTable& drives_;
  StorageSettings& settings_;
  FsHours& hours_;
  const DiskSpaceQuery get_disk_space_;

  bool recording_possible_ = true;
  double recording_mbps_ = 0;
  std::optional<WallSeconds> last_room_time_;
  std::optional<bool> content_age_alarm_;  // Nothing until it was first reported.
  std::uint8_t test_fill_byte_ = 0;
  std::optional<WallSeconds> search_hour_;
  std::chrono::microseconds shortest_search_ = std::chrono::microseconds::max();
  std::chrono::microseconds longest_search_{0};
};

}  // namespace brask::tovak
