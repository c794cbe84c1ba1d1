#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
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
  using SizeQuery = std::function<std::uint64_t(const std::string& data_path)>;

  DriveChooser(const ICoreEventer& eventer, const Clock& clock, const DriveTable& drives,
               FsHours& hours, StatusReporter& status, DiskSpaceQuery get_disk_space,
               SizeQuery get_recording_bytes);

  [[nodiscard]] std::string GetRecordVolume(const CReservations& reservations, int wanted_gb);

 private:
  // What a drive can take beyond its reserve and its reservations; 0 when it cannot be measured.
  struct Room {
    // The bytes that deleting would have to free before the drive could take `wanted_gb`.
    [[nodiscard]] std::uint64_t ShortOf(int wanted_gb) const {
      const std::int64_t goal_gb = std::max<std::int64_t>(wanted_gb + taken_gb, 0);
      const std::uint64_t goal = static_cast<std::uint64_t>(goal_gb) << 30;
      return goal - std::min(goal, available_bytes);
    }

    std::int64_t now_gb = 0;
    std::int64_t when_empty_gb = 0;
    std::int64_t taken_gb = 0;  // By the reserve and the reservations.
    std::uint64_t available_bytes = 0;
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

  // All that may be deleted on a drive, too little for the goal when it was counted. It holds
  // until that second ends, a recording closes or what protects recordings changes.
  struct TooLittle {
    std::uint64_t bytes;
    WallSeconds time;
    unsigned restarts;
    std::uint64_t reservation_changes;
  };

  // A search that found nothing to delete, and what that depended on.
  struct VainSearch {
    WallSeconds time;
    unsigned restarts;
    DriveList volumes;
    std::vector<std::string> spared;
  };

  void RetestRemounted();
  Room GetAvailableFreeSpace(const std::string& drive, const CReservations& reservations) const;
  bool CanReachGoal(const std::string& drive, Pass& pass);
  bool IsKnownTooLittle(const std::string& drive, const Pass& pass, std::uint64_t needed) const;
  std::string MakeRoom(const CReservations& reservations, int wanted_gb, DriveList volumes);
  std::optional<FsHours::Candidate> FindOldest(Pass& pass);
  bool WouldBeInVain(const Pass& pass) const;
  bool IsSpared(const std::string& path, const Pass& pass) const;
  bool Delete(const FsHours::Candidate& candidate, Pass& pass);
  bool HasRoomNow(const std::string& drive, Pass& pass);
  bool PassesAgain(const std::string& drive);
  void LogSummary(const Pass& pass) const;
  void skipPath(const std::string& path);

  const ICoreEventer& eventer_;
  const Clock& clock_;
  const DriveTable& drives_;
  FsHours& hours_;
  StatusReporter& status_;
  const DiskSpaceQuery get_disk_space_;
  const SizeQuery get_recording_bytes_;

  std::set<std::string> skipped_;  // Recordings that would not go.
  SteadyTime first_skip_;
  std::map<std::string, TooLittle> too_little_;  // By drive.
  std::optional<VainSearch> last_vain_;
};

}  // namespace brask::tovak
