#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/ids.h"
#include "host/core_eventer.h"
#include "storage/reservations.h"
#include "storage/schedule.h"

namespace brask::tovak {

// The front of the storage manager: drives, archive targets, settings, bookmarks and retention.
// Worker thread only, except where an operation says otherwise.
class CFileSystem {
 public:
  enum class Report { kShort, kFull };

  // Only keeps the two references, so `eventer` may still be under construction.
  CFileSystem(ICoreEventer& eventer, const Clock& clock);
  // Stops and joins the sweeper.
  virtual ~CFileSystem();

  // Finds the drives and loads "tovak.xml". Once, before the worker starts.
  void Initialize();
  // Lets go of the archive targets. Safe on any thread.
  void ReleaseArchiveTargets();

  // The drive with the most room, if that is `wanted_gb` at least. Deletes the oldest unprotected
  // recordings when it must. Empty when no drive can take the amount, or once stopping.
  [[nodiscard]] std::string GetRecordVolume(const CReservations& reservations, int wanted_gb);

  // Applies this module's "Storage" children of `parent`, and adds to `alarms` a "Drive" for each
  // configured drive that is absent. Answers whether a present drive was configured.
  bool ApplyStorageSettings(const TiXmlElement& parent, TiXmlElement& alarms);
  // Writes "tovak.xml" and posts the settings.
  void SaveSettings();
  [[nodiscard]] int GetTimeLapse() const;
  [[nodiscard]] std::optional<Schedule> GetStreamSchedule(InputKey input) const;
  [[nodiscard]] bool PreserveExpirationAudioWithVideo() const;
  // How often that setting has changed.
  [[nodiscard]] std::uint32_t PreserveExpirationAudioChanges() const;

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
  bool StartSweeper();
  // Interrupts them and waits for the thread.
  void StopSweeper();

  void SetRecordingMbps(double mbps);
  void ReportStorageStatus(Report report = Report::kFull);
  // Posts a copy of `element` as a status message from this module. Safe on any thread.
  void SendStorageXml(const TiXmlElement& element) const;
};

}  // namespace brask::tovak
