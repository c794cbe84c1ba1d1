#include "storage/status_reporter.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/text.h"
#include "host/log.h"
#include "storage/status_message.h"
#include "store/drive_root.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

struct DriveState {
  int alarm;  // 0 for none; each alarm has a number of its own.
  const char* message;
};

DriveState StateOf(const SDriveInfo& info, bool recording_possible) {
  if (info.disabled) return {0, "Disabled"};
  if (!recording_possible) return {1, "Recording Not Possible"};
  if (info.error_flags == 0) return {0, "Healthy"};
  const bool unmeasured = (info.error_flags & SDriveInfo::kSpaceError) != 0;
  return {info.error_flags, unmeasured ? "Get disk space error" : "Write error"};
}

}  // namespace

StatusReporter::StatusReporter(ICoreEventer& eventer, const Clock& clock, DriveTable& drives,
                               StorageSettings& settings, FsHours& hours,
                               DiskSpaceQuery get_disk_space)
    : eventer_(eventer),
      clock_(clock),
      drives_(drives),
      settings_(settings),
      hours_(hours),
      get_disk_space_(std::move(get_disk_space)) {}

void StatusReporter::PostFullReport() {
  TiXmlElement storage("Storage");
  const auto oldest = FindOldestDeletable();
  SetAttributes(storage, {{"Time", oldest ? EpochSeconds(*oldest) : -1},
                          {"RecordingMbps", Format("%f", recording_mbps_)}});
  Log(LogLevel::kInfo, "Recording @ %0.2f Mbps", recording_mbps_);
  for (const auto& [path, info] : drives_.All()) {
    TiXmlElement& drive = AddDrive(storage, path);
    CheckDrive(path, drive);
    AddAlarm(path, drive);
  }
  UpdateContentAgeAlarm(oldest, storage);
  PostStorageXml(eventer_, storage);
}

void StatusReporter::TestDrive(const std::string& path) {
  const int flags = drives_.All().at(path).error_flags;
  Check(path);
  if (drives_.All().at(path).error_flags == flags) return;
  TiXmlElement storage("Storage");
  AddAlarm(path, AddDrive(storage, path));
  PostStorageXml(eventer_, storage);
}

void StatusReporter::ChangeRecordingState(bool possible) {
  if (std::exchange(recording_possible_, possible) == possible) return;
  TiXmlElement storage("Storage");
  for (const auto& [path, info] : drives_.All()) AddAlarm(path, AddDrive(storage, path));
  PostStorageXml(eventer_, storage);
}

std::optional<WallSeconds> StatusReporter::FindOldestDeletable() {
  const SteadyTime start = clock_.Steady();
  // Once an hour the search starts afresh, and so sees what others have done to the tree.
  const WallSeconds hour = std::chrono::floor<std::chrono::hours>(clock_.Wall());
  if (std::exchange(search_hour_, hour) != hour) hours_.Restart();

  FsHours::Search search{.volumes = drives_.GetEnabledDrives()};
  const auto oldest = hours_.findOldestUnprotected(search);
  LogSearchTime(std::chrono::floor<std::chrono::microseconds>(clock_.Steady() - start));
  return oldest ? std::optional(oldest->start) : std::nullopt;
}

void StatusReporter::LogSearchTime(std::chrono::microseconds elapsed) {
  shortest_search_ = std::min(shortest_search_, elapsed);
  longest_search_ = std::max(longest_search_, elapsed);
  Log(LogLevel::kTrace, "Stats - foucur:%sus, foumin:%sus, foumax:%sus",
      FormatCount(elapsed.count()).c_str(), FormatCount(shortest_search_.count()).c_str(),
      FormatCount(longest_search_.count()).c_str());
}

TiXmlElement& StatusReporter::AddDrive(TiXmlElement& storage, const std::string& path) {
  settings_.absent_drives.erase(path);
  return AddChild(storage, "Drive", {{"Name", path}, {"Time", EpochSeconds(clock_.Wall())}});
}

void StatusReporter::CheckDrive(const std::string& path, TiXmlElement& drive) {
  const DiskSpace space = Check(path).value_or(DiskSpace{});
  SetAttributes(drive, {{"SizeGB", space.TotalGb()}, {"FreeGB", space.AvailableGb()}});
}

// A drive that has lost its mount fails as one that was pulled out, without a look at the disk
// beneath: the test would write its file there. A drive may join before its file system is
// mounted, so the mount is looked for until it is found.
std::optional<DiskSpace> StatusReporter::Check(const std::string& path) {
  SDriveInfo info = drives_.All().at(path);
  if (!info.mount_point) info.mount_point = IsMountPoint(path);
  const bool mounted = !HasLostItsMount(path, info);
  if (!mounted) Log(LogLevel::kError, "GDS - %s, %s", path.c_str(), ErrorText(ENODEV).c_str());
  const auto measured = mounted ? get_disk_space_(path) : std::nullopt;
  info.error_flags = measured ? 0 : SDriveInfo::kSpaceError;
  info.full = false;
  info.unmounted = !mounted;
  if (!info.disabled && mounted) {
    const DriveTest test = ReadWriteTest(path, test_fill_byte_, info.mount_point);
    if (test == DriveTest::kFailed) info.error_flags |= SDriveInfo::kWriteError;
    info.full = test == DriveTest::kNoSpace;
  }
  drives_.Set(path, info);
  return measured;
}

// An alarm is posted once; its absence is restated in every report.
void StatusReporter::AddAlarm(const std::string& path, TiXmlElement& drive) {
  SDriveInfo info = drives_.All().at(path);
  const DriveState state = StateOf(info, recording_possible_);
  if (state.alarm != 0 && state.alarm == info.reported_state) return;
  SetAttributes(drive, {{"Alarm", state.alarm != 0}, {"Message", state.message}});
  info.reported_state = state.alarm;
  drives_.Set(path, info);
}

// The alarm says that recordings are being deleted for room at a younger age than the user wants.
void StatusReporter::UpdateContentAgeAlarm(std::optional<WallSeconds> oldest,
                                           TiXmlElement& storage) {
  const WallSeconds now = clock_.WallInSeconds();
  const bool made_room = last_room_time_ && now < *last_room_time_ + 1h;
  const bool raised = made_room && oldest && now - settings_.content_age < *oldest;
  if (std::exchange(content_age_alarm_, raised) == raised) return;
  SetAttributes(storage, {{"ContentAge", raised}, {"AlarmTime", EpochSeconds(now)}});
  if (!raised) last_room_time_.reset();
}

}  // namespace brask::tovak
