#include "storage/archive_table.h"

#include <optional>
#include <utility>

#include "archiving/scanner.h"
#include "host/log.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

using namespace qo::archiving;

// Nothing for an archive that is disabled or incomplete.
std::optional<PropertyMap> ReadProperties(const TiXmlElement& archive) {
  const std::string mount_point = TextAttribute(archive, "MountPoint");
  const std::string address = TextAttribute(archive, "Address");
  const auto type = IntAttribute(archive, "Type");
  const bool enabled = IntAttribute(archive, "Enabled").value_or(0) != 0;
  if (mount_point.empty() || address.empty() || !type || !enabled) return std::nullopt;

  PropertyMap properties{{kFullyMountedPath, mount_point}, {kFullName, address},
                         {kType, std::to_string(*type)},   {kCacheEnable, "true"},
                         {kCacheSizeGigabytes, "50"},      {kCacheRetentionSeconds, "604800"}};
  if (const char* user = archive.Attribute("Username")) properties[kUserName] = user;
  if (const char* password = archive.Attribute("Password")) properties[kPassword] = password;
  return properties;
}

}  // namespace

void ArchiveTable::Configure(const TiXmlElement& archives, const Clock& clock) {
  TakeAll();
  for (const auto& archive : NumberedChildren(&archives, "Archive", "ID")) {
    const auto properties = ReadProperties(archive.element);
    if (!properties) continue;
    try {
      Put(archive.number, IScanner::Create(*properties, {}, clock));
    } catch (...) {
      Log(LogLevel::kError, "Error creating target interface");
    }
  }
}

void ArchiveTable::ApplyStatus(const TiXmlElement& archives) {
  const std::lock_guard lock(mutex_);
  for (const auto& archive : NumberedChildren(&archives, "Archive", "ID")) {
    const auto status = IntAttribute(archive.element, "Status");
    if (!status) continue;
    if (*status < 0) {
      usable_.erase(archive.number);
    } else {
      usable_.insert(archive.number);
    }
  }
}

void ArchiveTable::Close() {
  std::vector<Scanner> stopping;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [id, scanner] : std::exchange(scanners_, {})) stopping.push_back(std::move(scanner));
    for (const auto& retired : std::exchange(retired_, {})) {
      if (auto scanner = retired.lock()) stopping.push_back(std::move(scanner));
    }
  }
  for (const Scanner& scanner : stopping) scanner->StopRequests();
}

ArchiveTargets ArchiveTable::Usable(const ArchiveFilter* filter) const {
  const std::lock_guard lock(mutex_);
  ArchiveTargets targets;
  for (const auto& [id, scanner] : scanners_) {
    if (usable_.contains(id) && Admits(filter, id)) targets.push_back(scanner);
  }
  return targets;
}

std::map<int, ArchiveTable::Scanner> ArchiveTable::TakeAll() {
  const std::lock_guard lock(mutex_);
  for (const auto& [id, scanner] : scanners_) Retire(scanner);
  return std::exchange(scanners_, {});
}

// A scanner that is replaced leaves with the argument, after the lock.
void ArchiveTable::Put(int id, Scanner scanner) {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  std::swap(scanners_[id], scanner);
  if (scanner) Retire(scanner);
}

void ArchiveTable::Retire(const Scanner& scanner) {
  std::erase_if(retired_, [](const auto& retired) { return retired.expired(); });
  retired_.push_back(scanner);
}

}  // namespace brask::tovak
