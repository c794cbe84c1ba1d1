#include "storage/drive_chooser.h"

#include <algorithm>
#include <cinttypes>
#include <utility>

#include "host/log.h"
#include "storage/recording.h"

namespace brask::tovak {
namespace {

constexpr std::chrono::seconds kSkipTime{1200};

}  // namespace

DriveChooser::DriveChooser(const ICoreEventer& eventer, const Clock& clock,
                           const DriveTable& drives, FsHours& hours, StatusReporter& status,
                           DiskSpaceQuery get_disk_space, SizeQuery get_recording_bytes)
    : eventer_(eventer),
      clock_(clock),
      drives_(drives),
      hours_(hours),
      status_(status),
      get_disk_space_(std::move(get_disk_space)),
      get_recording_bytes_(std::move(get_recording_bytes)) {}

std::string DriveChooser::GetRecordVolume(const CReservations& reservations, int wanted_gb) {
  if (eventer_.IsStopping() || wanted_gb < 1) return {};

  std::string volume;
  std::int64_t most_gb = wanted_gb - 1;
  DriveList large_enough;  // Deleting on any other drive would lose recordings for nothing.
  RetestRemounted();
  for (const std::string& drive : drives_.GetHealthyDrives()) {
    if (HasLostItsMount(drive, drives_.All().at(drive))) {
      status_.TestDrive(drive);  // Its alarm is raised, and it stays out until it is well again.
      continue;
    }
    const Room room = GetAvailableFreeSpace(drive, reservations);
    if (room.when_empty_gb >= wanted_gb) large_enough.push_back(drive);
    if (room.now_gb <= most_gb) continue;
    volume = drive;
    most_gb = room.now_gb;
  }
  if (volume.empty()) volume = MakeRoom(reservations, wanted_gb, std::move(large_enough));
  volume.empty() ? status_.SetRecordingNotPossible() : status_.ClearRecordingNotPossible();
  return volume;
}

// A drive that lost its mount costs one look at its root per choice until something is mounted
// there again, a replacement drive as well as the old one; then its test decides at once.
void DriveChooser::RetestRemounted() {
  for (const std::string& drive : drives_.GetEnabledDrives()) {
    const SDriveInfo& info = drives_.All().at(drive);
    if (info.unmounted && !HasLostItsMount(drive, info)) status_.TestDrive(drive);
  }
}

DriveChooser::Room DriveChooser::GetAvailableFreeSpace(const std::string& drive,
                                                       const CReservations& reservations) const {
  const auto space = get_disk_space_(drive);
  if (!space) return {};
  const std::int64_t reserve_gb = drives_.All().at(drive).reserve_percent * space->TotalGb() / 100;
  const std::int64_t taken_gb = reserve_gb + reservations.GetReservedGB(drive);
  return {space->AvailableGb() - taken_gb, space->TotalGb() - taken_gb, taken_gb,
          space->available_bytes};
}

std::string DriveChooser::MakeRoom(const CReservations& reservations, int wanted_gb,
                                   DriveList volumes) {
  status_.NoteMakingRoom();
  if (!skipped_.empty() && clock_.Steady() - first_skip_ >= kSkipTime) {
    skipped_.clear();
    too_little_.clear();
  }

  Pass pass{reservations, wanted_gb, std::move(volumes)};
  std::erase_if(pass.volumes, [&](const std::string& drive) { return !CanReachGoal(drive, pass); });
  std::string volume;
  while (volume.empty() && !pass.volumes.empty() && !eventer_.IsStopping()) {
    const auto oldest = FindOldest(pass);
    if (!oldest) break;
    if (Delete(*oldest, pass) && HasRoomNow(oldest->drive, pass)) volume = oldest->drive;
  }
  LogSummary(pass);
  return volume;
}

// Deleting on a drive where all that may go would not make the room wanted loses recordings for
// nothing. The count stops once it has found enough. While the drives are full every group of
// every stream without a recording asks for room, so a count that fell short is remembered.
bool DriveChooser::CanReachGoal(const std::string& drive, Pass& pass) {
  const std::uint64_t needed =
      GetAvailableFreeSpace(drive, pass.reservations).ShortOf(pass.wanted_gb);
  if (needed == 0) return true;
  if (IsKnownTooLittle(drive, pass, needed)) return false;

  const auto is_spared = [&](const std::string& path) { return IsSpared(path, pass); };
  FsHours::Search search{{drive}, is_spared};
  const std::uint64_t deletable =
      hours_.CountDeletable(drive, needed, search, get_recording_bytes_);
  if (deletable >= needed) {
    too_little_.erase(drive);
    return true;
  }
  // The search that follows counts again what protects the recordings of a drive that can serve.
  pass.passed += search.passed;
  too_little_[drive] = {deletable, clock_.WallInSeconds(), hours_.Restarts(),
                        pass.reservations.Changes()};
  return false;
}

// A remembered count only ever refuses: once it would suffice, the drive is counted afresh.
bool DriveChooser::IsKnownTooLittle(const std::string& drive, const Pass& pass,
                                    std::uint64_t needed) const {
  const auto known = too_little_.find(drive);
  if (known == too_little_.end()) return false;
  const TooLittle& count = known->second;
  return count.bytes < needed && count.time == clock_.WallInSeconds() &&
         count.restarts == hours_.Restarts() &&
         count.reservation_changes == pass.reservations.Changes();
}

std::optional<FsHours::Candidate> DriveChooser::FindOldest(Pass& pass) {
  if (WouldBeInVain(pass)) return std::nullopt;

  VainSearch attempt{clock_.WallInSeconds(), hours_.Restarts(), pass.volumes};
  const auto note_if_spared = [&](const std::string& path) {
    if (!IsSpared(path, pass)) return false;
    attempt.spared.push_back(path);
    return true;
  };
  FsHours::Search search{pass.volumes, note_if_spared};
  auto oldest = hours_.findOldestUnprotected(search);
  pass.passed += search.passed;
  if (!oldest) last_vain_ = std::move(attempt);
  return oldest;
}

// While the drives are full, every group of every stream without a recording asks for room. A walk
// over the tree for each would hold up the streams that do record.
bool DriveChooser::WouldBeInVain(const Pass& pass) const {
  const auto is_spared = [&](const std::string& path) { return IsSpared(path, pass); };
  return last_vain_ && last_vain_->time == clock_.WallInSeconds() &&
         last_vain_->restarts == hours_.Restarts() && last_vain_->volumes == pass.volumes &&
         std::ranges::all_of(last_vain_->spared, is_spared);
}

// A recording with a reservation is still being written: deleting it would free nothing.
bool DriveChooser::IsSpared(const std::string& path, const Pass& pass) const {
  return pass.reservations.Has(path) || skipped_.contains(path);
}

bool DriveChooser::Delete(const FsHours::Candidate& candidate, Pass& pass) {
  const std::string& path = candidate.path;
  if (std::exchange(pass.last_tried, path) == path) {
    Log(LogLevel::kInfo, "GRV skipping ouf repeat for %s", path.c_str());
  } else {
    Log(LogLevel::kTrace, "GRV rm: %s", path.c_str());
    if (remove_recording(candidate.drive, path)) return true;
    Log(LogLevel::kTrace, "GRV failed to rm %s", path.c_str());
  }
  skipPath(path);
  ++pass.failures;
  return false;
}

bool DriveChooser::HasRoomNow(const std::string& drive, Pass& pass) {
  if (!PassesAgain(drive)) {
    std::erase(pass.volumes, drive);
    return false;
  }
  const Room room = GetAvailableFreeSpace(drive, pass.reservations);
  if (room.now_gb >= pass.wanted_gb) return true;
  Log(LogLevel::kTrace, "GRV GAFS:%" PRId64 " Desired:%d", room.now_gb, pass.wanted_gb);
  // A drive that can no longer be measured would be emptied without ever showing room.
  if (room.when_empty_gb < pass.wanted_gb) std::erase(pass.volumes, drive);
  return false;
}

// A drive whose test failed for want of room is tested again once room has been made there.
bool DriveChooser::PassesAgain(const std::string& drive) {
  if (!drives_.All().at(drive).full) return true;
  status_.TestDrive(drive);
  return drives_.All().at(drive).error_flags == 0;
}

void DriveChooser::LogSummary(const Pass& pass) const {
  const auto [bookmarked, at_least] = pass.passed;
  if (!status_.IsRecordingPossible() || (bookmarked | at_least | pass.failures) == 0) return;
  Log(LogLevel::kTrace,
      "GRV skipped %u bookmarked files, %u at-least files, and %u rm failures while making room.",
      bookmarked, at_least, pass.failures);
}

void DriveChooser::skipPath(const std::string& path) {
  if (skipped_.empty()) first_skip_ = clock_.Steady();
  skipped_.insert(path);
}

}  // namespace brask::tovak
