#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "storage/drive_checks.h"
#include "storage/drive_table.h"
#include "storage/fs_hours.h"
#include "storage/reservations.h"
#include "storage/status_reporter.h"

namespace brask::tovak {

// Chooses the drive for a recording or a reservation, and makes room when none has any.
class DriveChooser {
 public:
  DriveChooser(const ICoreEventer& eventer, const Clock& clock, const DriveTable& drives,
               FsHours& hours, StatusReporter& status, DiskSpaceQuery get_disk_space);

  [[nodiscard]] std::string GetRecordVolume(const CReservations& reservations, int wanted_gb);

 private:
  // What a drive can take beyond its reserve and its reservations; 0 when it cannot be measured.
  struct Room {
    std::int64_t now_gb = 0;
    std::int64_t when_empty_gb = 0;
  };

  // One attempt to make room.
  struct Pass {
    const CReservations& reservations;
    int wanted_gb;
    DriveList volumes;
    FsHours::Protected passed;
    std::string last_tried;
    unsigned failures = 0;
  };

  // A search that found nothing to delete, and what that depended on.
  struct VainSearch {
    WallSeconds time;
    unsigned restarts;
    DriveList volumes;
    std::vector<std::string> spared;
  };

  Room GetAvailableFreeSpace(const std::string& drive, const CReservations& reservations) const;
  std::string MakeRoom(const CReservations& reservations, int wanted_gb, DriveList volumes);
  std::optional<FsHours::Candidate> FindOldest(Pass& pass);
  bool WouldBeInVain(const Pass& pass) const;
  bool IsSpared(const std::string& path, const Pass& pass) const;
  bool Delete(const FsHours::Candidate& candidate, Pass& pass);
  bool HasRoomNow(const std::string& drive, Pass& pass) const;
  void LogSummary(const Pass& pass) const;
  void skipPath(const std::string& path);

  const ICoreEventer& eventer_;
  const Clock& clock_;
  const DriveTable& drives_;
  FsHours& hours_;
  StatusReporter& status_;
  const DiskSpaceQuery get_disk_space_;

  std::set<std::string> skipped_;  // Recordings that would not go.
  SteadyTime first_skip_;
  std::optional<VainSearch> last_vain_;
};

}  // namespace brask::tovak
