/*
 * Ties the drive table, archive targets, settings, bookmarks and retention rules together, and
 * passes the work on them to the chooser, the status reporter and the sweeper. Incoming XML is
 * read into these shared members, and hours_ is restarted after a change to bookmarks or rules, on
 * which it is built. The sweeper runs on a thread of its own, so replacing bookmarks, changing the
 * global rule or removing a system's rules stops it first. Store writes settings and bookmarks to
 * the settings file.
 */
#include "storage/file_system.h"

#include <utility>

#include "archiving/scanner.h"
#include "base/text.h"
#include "storage/drive_discovery.h"
#include "storage/recording.h"
#include "storage/status_message.h"
#include "store/drive_root.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

std::string MountedPath(const qo::archiving::IScanner& target) {
  const auto& properties = target.GetProperties();
  const auto path = properties.find(qo::archiving::kFullyMountedPath);
  return path != properties.end() ? WithTrailingSlash(path->second) : "";
}

}  // namespace

// The chooser keeps references to drives_, hours_ and status_, so these must stay declared before
// it in the class. The two lambdas call virtual methods, which lets a derived class replace the
// measuring, but only once its own construction has begun.
CFileSystem::CFileSystem(ICoreEventer& eventer, const Clock& clock)
    : eventer_(eventer),
      clock_(clock),
      get_disk_space_([this](const std::string& drive) { return GetDiskSpace(drive); }),
      hours_(bookmarks_, rules_, clock),
      status_(eventer, clock, drives_, settings_, hours_, get_disk_space_),
      chooser_(eventer, clock, drives_, hours_, status_, get_disk_space_,
               [this](const std::string& data_path) { return GetRecordingBytes(data_path); }),
      sweeper_(eventer, clock, settings_.cleanup_removes) {}

void CFileSystem::Initialize() {
  // The drives must be in the table before the settings are applied, or each configured drive
  // would be reported as absent.
  AddMountedDrives(drives_, get_disk_space_);

  // The bookmarks come first: applying the settings reports the oldest deletable recording.
  const SettingsFile file;
  if (const TiXmlElement* cases = FirstChild(file.Root(), "Cases")) TakeCases(*cases);
  TiXmlElement alarms("Storage");
  ApplyStorageSettings(file.Root(), alarms);
  SaveSettings();
  if (!alarms.NoChildren()) SendStorageXml(alarms);
}

DriveList CFileSystem::GetDrives(DriveKinds kinds, const ArchiveFilter* filter) const {
  DriveList drives = Includes(kinds, DriveKinds::kLocal) ? drives_.GetEnabledDrives() : DriveList{};
  for (const auto& target : GetCloudDrives(kinds, filter)) drives.push_back(MountedPath(*target));
  return drives;
}

ArchiveTargets CFileSystem::GetCloudDrives(DriveKinds kinds, const ArchiveFilter* filter) const {
  return Includes(kinds, DriveKinds::kArchives) ? archives_.Usable(filter) : ArchiveTargets{};
}

std::string CFileSystem::GetRecordVolume(const CReservations& reservations, int wanted_gb) {
  return chooser_.GetRecordVolume(reservations, wanted_gb);
}

bool CFileSystem::CreateHourDirectory(const std::string& drive, WallSeconds time) const {
  const auto entry = drives_.All().find(drive);
  // A drive that is not in the table passes false, as does one whose root was no mount point when
  // it was entered.
  const bool mount_point = entry != drives_.All().end() && entry->second.mount_point;
  return CreateDirectoriesBelow(drive, HourDirectory(time), mount_point);
}

bool CFileSystem::RemoveRecording(const std::string& path) {
  if (path.empty()) return true;
  const auto drive = drives_.OwnerOf(path);
  // remove_recording is reached only for a data file below a known drive; OwnerOf gives nothing
  // for a path that leaves its drive through "/../".
  return drive && path.ends_with(kDataExtension) && remove_recording(*drive, path);
}

void CFileSystem::TestDriveOf(const std::string& path) {
  if (const auto drive = drives_.OwnerOf(path)) status_.TestDrive(*drive);
}

bool CFileSystem::ApplyStorageSettings(const TiXmlElement& parent, TiXmlElement& alarms) {
  bool named_present_drive = false;
  for (const auto& storage : Children(parent, "Storage")) {
    if (!IsAddressedToModule(storage)) continue;
    ReadSettings(storage, settings_);
    // Set before the report below, which includes the oldest deletable recording and so depends on
    // the rule.
    if (const auto days = ReadGlobalRule(storage)) SetGlobalRule(*days);
    named_present_drive |= ReadDriveSettings(storage, settings_, drives_, alarms, clock_.Wall());
    ReportStorageStatus();
  }
  return named_present_drive;
}

void CFileSystem::SaveSettings() {
  SettingsFile file;
  Store(file);
  // The file object is given up here, so Store has to come first.
  eventer_.PostXmlEvent(std::move(file).IntoHostCopy(), TOVAK_CATEGORY_CONFIG);
}

std::optional<Schedule> CFileSystem::GetStreamSchedule(InputKey input) const {
  const auto found = settings_.schedules.find(input);
  return found != settings_.schedules.end() ? std::optional(found->second) : std::nullopt;
}

bool CFileSystem::ApplyArchiveTargets(const TiXmlElement& archives) {
  archives_.Configure(archives, clock_);
  // Only iSCSI drives that come or go count for the answer; a change among the archive targets
  // alone does not.
  return ApplyIscsiMounts(drives_, archives, eventer_, SettingsOfNewDrives());
}

bool CFileSystem::AddPreparedDrives(const TiXmlElement& storage) {
  return AddListedDrives(drives_, storage, SettingsOfNewDrives());
}

void CFileSystem::ApplyTargetStatus(const TiXmlElement& archives) {
  archives_.ApplyStatus(archives);
  ApplyIscsiStatus(drives_, archives);
}

void CFileSystem::LoadCases(const TiXmlElement& cases) {
  TakeCases(cases);
  // Unlike SaveSettings, this stores without posting a configuration event.
  SettingsFile file;
  Store(file);
}

void CFileSystem::RemoveExpirationSource(std::uint32_t system) {
  // The sweep holds copies of the old rules, so it ends before they go. The later calls of the
  // sequence only restart hours_.
  StopSweeper();
  rules_.RemoveSource(system);
  hours_.Restart();
}

void CFileSystem::SetStreamExpiration(InputKey input, int type, int days) {
  if (days < 0) return;  // It would turn either kind of rule into the other.
  // The sign carries the kind of rule: type 2 with 30 days is stored as -30, type 1 with 30 days
  // as 30. With 0 days both types store 0.
  rules_.Set(input, type >= 2 ? -days : days);
  hours_.Restart();
}

void CFileSystem::BindStreamExpiration(StreamId stream, InputKey input) {
  rules_.Bind(stream, input);
  hours_.Restart();
}

void CFileSystem::AddExpirationSource(std::uint32_t system) {
  rules_.AddSource(system);
  hours_.Restart();
}

bool CFileSystem::StartSweeper(const CReservations& reservations) {
  // The drives are listed at this moment, those with an error flag included; one that is added
  // later waits for the next sweep.
  return sweeper_.start({drives_.GetEnabledDrives(), rules_, bookmarks_, reservations});
}

void CFileSystem::SendStorageXml(const TiXmlElement& element) const {
  PostStorageXml(eventer_, element);
}

std::optional<DiskSpace> CFileSystem::GetDiskSpace(const std::string& drive) const {
  return MeasureDrive(drive);
}

// What the operator last chose for a drive outlives its absence, even a restart: it was stored in
// "tovak.xml", and the host may have enabled or disabled it since.
HeldDriveSettings CFileSystem::SettingsOfNewDrives() const {
  // The function captures this object and must not outlive it. It opens the settings file anew at
  // each call, which is why callers ask only for drives that are new.
  return [this](const std::string& path) {
    const SettingsFile file;
    return HeldSettings(FirstChild(file.Root(), "Storage"), settings_, path);
  };
}

std::uint64_t CFileSystem::GetRecordingBytes(const std::string& data_path) const {
  return AllocatedBytes(data_path);
}

// A running sweep works on copies, by which it would delete what has just become protected; so a
// change of the bookmarks or of the global rule ends it.
void CFileSystem::TakeCases(const TiXmlElement& cases) {
  BookmarkTable bookmarks = ReadBookmarks(cases);
  // Compared before the move below, which empties the new table. Unchanged bookmarks leave a
  // running sweep alone, while hours_ is restarted and the element kept in either case.
  if (bookmarks != bookmarks_) StopSweeper();
  bookmarks_ = std::move(bookmarks);
  hours_.Restart();
  cases_.emplace(cases);
}

void CFileSystem::SetGlobalRule(RetentionDays days) {
  // Settings that repeat the present rule neither interrupt a sweep nor restart hours_.
  if (days == rules_.Global()) return;
  StopSweeper();
  rules_.SetGlobal(days);
  hours_.Restart();
}

// Settings and bookmarks are always written together, so that either save makes good a file that
// was lost, or an earlier save that failed.
void CFileSystem::Store(SettingsFile& file) const {
  WriteSettings(settings_, rules_.Global(), drives_.All(), file.Storage());
  // Until a "Cases" element has been taken there is nothing to write, and SetCases is not called.
  if (cases_) file.SetCases(*cases_);
  file.Save();
}

}  // namespace brask::tovak
