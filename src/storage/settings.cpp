#include "storage/settings.h"

#include <cstdlib>

#include "storage/status_message.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

// The "Type" of an "Expiration".
constexpr int kNoRule = 0;
constexpr int kKeepAtLeast = 1;
constexpr int kExpireAfter = 2;

std::optional<int> CountAttribute(const TiXmlElement& element, const char* name) {
  const auto value = IntAttribute(element, name);
  return value && *value >= 0 ? value : std::nullopt;
}

std::optional<bool> FlagAttribute(const TiXmlElement& element, const char* name) {
  const auto value = IntAttribute(element, name);
  return value ? std::optional(*value != 0) : std::nullopt;
}

Schedule ReadSchedule(const TiXmlElement& element) {
  Schedule schedule;
  for (const auto& entry : Children(element, "Entry")) {
    const auto first = IntAttribute(entry, "FirstHour");
    const auto last = IntAttribute(entry, "LastHour");
    const auto interval = IntAttribute(entry, "TimeLapse");
    if (first && last && interval) schedule.push_back({*first, *last, *interval});
  }
  return schedule;
}

void ReadSchedules(const TiXmlElement& storage, std::map<InputKey, Schedule>& schedules) {
  for (const DeviceContext& context : DeviceContexts(storage)) {
    for (const auto& input : Inputs(context.element, "Video")) {
      if (const TiXmlElement* schedule = FirstChild(input.element, "Schedule")) {
        schedules[InputKey::Video(context.Key(), input.number)] = ReadSchedule(*schedule);
      }
    }
  }
}

SDriveInfo Configured(SDriveInfo info, const TiXmlElement& drive) {
  if (const auto enabled = FlagAttribute(drive, "Enabled")) info.disabled = !*enabled;
  const auto percent = CountAttribute(drive, "Percent");
  if (percent && *percent <= 100) info.reserve_percent = 100 - *percent;
  return info;
}

// Each answers the first such child, which it appends when there is none.
TiXmlElement& Child(TiXmlElement& parent, const char* name) {
  TiXmlElement* child = parent.FirstChildElement(name);
  return child != nullptr ? *child : AddChild(parent, name);
}

TiXmlElement& Child(TiXmlElement& parent, const char* name, const char* key, std::int64_t number) {
  for (auto& child : MutableChildren(parent, name)) {
    if (Int64Attribute(child, key) == number) return child;
  }
  return AddChild(parent, name, {{key, number}});
}

// The "Drive" that holds the settings of `path`: the first of that name, as DriveChild finds it.
const TiXmlElement* FindDrive(const TiXmlElement* storage, const std::string& path) {
  for (const auto& drive : Children(storage, "Drive")) {
    if (TextAttribute(drive, "Name") == path) return &drive;
  }
  return nullptr;
}

TiXmlElement& DriveChild(TiXmlElement& storage, const std::string& path) {
  for (auto& drive : MutableChildren(storage, "Drive")) {
    if (TextAttribute(drive, "Name") == path) return drive;
  }
  return AddChild(storage, "Drive", {{"Name", path}});
}

void WriteSchedule(InputKey key, const Schedule& schedule, TiXmlElement& storage) {
  auto& system = Child(storage, "Devices", "ID", key.System());
  auto& device = Child(system, "Device", "Number", key.Device());
  auto& context = key.Context() != 0 ? Child(device, "Context", "Number", key.Context()) : device;
  auto& input = Child(Child(context, "Video"), "Input", "Number", key.LowByte());
  auto& element = Child(input, "Schedule");
  element.Clear();
  for (const auto& [first, last, interval] : schedule) {
    AddChild(element, "Entry", {{"FirstHour", first}, {"LastHour", last}, {"TimeLapse", interval}});
  }
}

void WriteDrives(const DriveMap& drives, const std::map<std::string, bool>& absent,
                 TiXmlElement& storage) {
  for (const auto& [path, info] : drives) {
    SetAttributes(DriveChild(storage, path), {{"Enabled", !info.disabled},
                                              {"Percent", 100 - info.reserve_percent},
                                              {"System", info.system}});
  }
  for (auto& drive : MutableChildren(storage, "Drive")) {
    const auto entry = absent.find(TextAttribute(drive, "Name"));
    if (entry != absent.end()) SetAttributes(drive, {{"Enabled", entry->second}});
  }
}

}  // namespace

void ReadSettings(const TiXmlElement& storage, StorageSettings& settings) {
  if (const auto interval = CountAttribute(storage, "TimeLapse")) settings.time_lapse = *interval;
  if (const auto flag = FlagAttribute(storage, "PreserveExpirationAudioWithVideo")) {
    settings.preserve_audio = *flag;
  }
  if (const auto flag = FlagAttribute(storage, "FSCleanupRemoves")) {
    settings.cleanup_removes = *flag;
  }
  if (const auto age = CountAttribute(storage, "ContentAge")) {
    settings.content_age = std::chrono::seconds{*age};
  }
  ReadSchedules(storage, settings.schedules);
}

std::optional<RetentionDays> ReadGlobalRule(const TiXmlElement& storage) {
  const TiXmlElement* rule = FirstChild(storage, "Expiration");
  if (rule == nullptr) return std::nullopt;
  const auto type = IntAttribute(*rule, "Type");
  const auto days = IntAttribute(*rule, "Days");
  if (!type || !days) return std::nullopt;
  if (*type == kNoRule) return 0;
  // Negative days would turn either kind of rule into the other.
  if (*days < 0 || (*type != kKeepAtLeast && *type != kExpireAfter)) return std::nullopt;
  return *type == kKeepAtLeast ? *days : -*days;
}

bool ReadDriveSettings(const TiXmlElement& storage, StorageSettings& settings, DriveTable& drives,
                       TiXmlElement& alarms, WallTime now) {
  bool named_present = false;
  for (const auto& drive : Children(storage, "Drive")) {
    const std::string name = TextAttribute(drive, "Name");
    if (const auto present = drives.All().find(name); present != drives.All().end()) {
      drives.Set(name, Configured(present->second, drive));
      named_present = true;
      continue;
    }
    auto& absent = settings.absent_drives;
    if (const auto enabled = FlagAttribute(drive, "Enabled")) absent[name] = *enabled;
    AddDriveNotFound(alarms, name, !absent.contains(name) || absent.at(name), now);
  }
  return named_present;
}

SDriveInfo HeldSettings(const TiXmlElement* saved, const StorageSettings& settings,
                        const std::string& path) {
  SDriveInfo info;
  if (const TiXmlElement* drive = FindDrive(saved, path)) info = Configured(info, *drive);
  const auto absent = settings.absent_drives.find(path);
  if (absent != settings.absent_drives.end()) info.disabled = !absent->second;
  return info;
}

void WriteSettings(const StorageSettings& settings, RetentionDays global_rule,
                   const DriveMap& drives, TiXmlElement& storage) {
  SetAttributes(storage, {{"Expiration", global_rule == 0},
                          {"PreserveExpirationAudioWithVideo", settings.preserve_audio},
                          {"TimeLapseSchedule", 1},
                          {"TimeLapse", settings.time_lapse},
                          {"ContentAge", settings.content_age.count()},
                          {"FSCleanupRemoves", settings.cleanup_removes.load()}});
  const int type = global_rule > 0 ? kKeepAtLeast : kExpireAfter;
  SetAttributes(Child(storage, "Expiration"),
                {{"Type", global_rule == 0 ? kNoRule : type}, {"Days", std::abs(global_rule)}});
  for (const auto& [key, schedule] : settings.schedules) WriteSchedule(key, schedule, storage);
  WriteDrives(drives, settings.absent_drives, storage);
}

}  // namespace brask::tovak
