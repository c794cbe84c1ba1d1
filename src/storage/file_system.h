#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/ids.h"
#include "host/core_eventer.h"
#include "storage/archive_table.h"
#include "storage/bookmarks.h"
#include "storage/drive_chooser.h"
#include "storage/drive_discovery.h"
#include "storage/drive_table.h"
#include "storage/fs_hours.h"
#include "storage/reservations.h"
#include "storage/retention_rules.h"
#include "storage/schedule.h"
#include "storage/settings.h"
#include "storage/settings_file.h"
#include "storage/status_reporter.h"
#include "storage/sweeper.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// The front of the storage manager: drives, archive targets, settings, bookmarks and retention.
// Worker thread only, except where an operation says otherwise.
class CFileSystem : public FileSystemBase {
 public:
  // Only keeps the two references, so `eventer` may still be under construction.
  CFileSystem(ICoreEventer& eventer, const Clock& clock);

  // Finds the drives and loads "tovak.xml". Once, before the worker starts.
  void Initialize();
  // Cuts the archive targets' requests short and lets go of them for good. Safe on any thread.
  void ReleaseArchiveTargets() { archives_.Close(); }

  // Both are safe on any thread.
  DriveList GetDrives(DriveKinds kinds, const ArchiveFilter* filter) const override;
  ArchiveTargets GetCloudDrives(DriveKinds kinds, const ArchiveFilter* filter) const override;

  // The drive with the most room, if that is `wanted_gb` at least. Deletes the oldest unprotected
  // recordings when it must. Empty when no drive can take the amount, or once stopping.
  [[nodiscard]] std::string GetRecordVolume(const CReservations& reservations, int wanted_gb);

  // Creates on `drive` the hour directory for a recording opened at `time`. False when it does not
  // exist afterwards; nothing is created on a drive that has lost its mount.
  bool CreateHourDirectory(const std::string& drive, WallSeconds time) const;

  // Removes the recording whose data file is `path`, whatever protects it. False when a file stays,
  // or when `path` names no data file on a drive of the table; an empty one is no failure.
  bool RemoveRecording(const std::string& path);
  // Tests at once the drive on which a write to `path` has failed, so that the next recording
  // goes elsewhere if the drive is at fault.
  void TestDriveOf(const std::string& path);

  // Applies this module's "Storage" children of `parent`, and adds to `alarms` a "Drive" for each
  // configured drive that is absent. Answers whether a present drive was configured.
  bool ApplyStorageSettings(const TiXmlElement& parent, TiXmlElement& alarms);
  // Writes "tovak.xml" and posts the settings.
  void SaveSettings();
  [[nodiscard]] int GetTimeLapse() const { return settings_.time_lapse; }
  [[nodiscard]] std::optional<Schedule> GetStreamSchedule(InputKey input) const;
  [[nodiscard]] bool PreserveExpirationAudioWithVideo() const { return settings_.preserve_audio; }

  // Each takes one element whose "ID" the caller has checked. True: the set of drives changed.
  bool ApplyArchiveTargets(const TiXmlElement& archives);
  bool AddPreparedDrives(const TiXmlElement& storage);
  void ApplyTargetStatus(const TiXmlElement& archives);
  // Replaces all bookmarks, and stores them in "tovak.xml".
  void LoadCases(const TiXmlElement& cases);

  // A system's rules are replaced by calling these in order. Until the last, making room spares
  // the recordings of the system's single inputs.
  void RemoveExpirationSource(std::uint32_t system);
  // From `type` 2 on, recordings expire after `days`; below, they are kept at least that long.
  void SetStreamExpiration(InputKey input, int type, int days);
  // Puts the recordings of `stream` under the rule of the input that it records, rather than under
  // that of the input whose key equals its id.
  void BindStreamExpiration(StreamId stream, InputKey input);
  void AddExpirationSource(std::uint32_t system);

  // Starts a retention sweep and a clean-up on their own thread. False while the last still runs.
  // Neither touches a recording that holds one of `reservations`.
  bool StartSweeper(const CReservations& reservations);
  // Interrupts them and waits for the thread.
  void StopSweeper() { sweeper_.stop(); }

  void SetRecordingMbps(double mbps) { status_.SetRecordingMbps(mbps); }
  // Tests the drives and posts the full status.
  void ReportStorageStatus() { status_.PostFullReport(); }
  // Posts a copy of `element` as a status message from this module. Safe on any thread.
  void SendStorageXml(const TiXmlElement& element) const;

 protected:
  [[nodiscard]] virtual std::optional<DiskSpace> GetDiskSpace(const std::string& drive) const;
  // What deleting the recording whose data file is `data_path` would free.
  [[nodiscard]] virtual std::uint64_t GetRecordingBytes(const std::string& data_path) const;

 private:
  [[nodiscard]] HeldDriveSettings SettingsOfNewDrives() const;
  void TakeCases(const TiXmlElement& cases);
  void SetGlobalRule(RetentionDays days);
  void Store(SettingsFile& file) const;

  ICoreEventer& eventer_;
  const Clock& clock_;
  const DiskSpaceQuery get_disk_space_;

  DriveTable drives_;
  ArchiveTable archives_;
  StorageSettings settings_;
  RetentionRules rules_;
  BookmarkTable bookmarks_;
  std::optional<TiXmlElement> cases_;  // As received, for the settings file.

  FsHours hours_;
  StatusReporter status_;
  DriveChooser chooser_;
  Sweeper sweeper_;  // Last, so that its thread is joined before anything that it uses goes.
};

}  // namespace brask::tovak
