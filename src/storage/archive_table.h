#pragma once

#include <tinyxml.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/clock.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// The archive targets, by the host's id for each. Safe on any thread. Scanners are built and
// destroyed outside the lock, because both may log.
class ArchiveTable {
 public:
  // Replaces all targets by the "Archive" children of a configuration.
  void Configure(const TiXmlElement& archives, const Clock& clock);
  // Follows which targets the "Archive" children of a status call usable.
  void ApplyStatus(const TiXmlElement& archives);
  // Stops and drops all targets, and takes no more. Stops as well those that a configuration
  // replaced and that a search still holds.
  void Close();

  // Those that the host called usable and that `filter` admits, by id.
  [[nodiscard]] ArchiveTargets Usable(const ArchiveFilter* filter) const;

 private:
  using Scanner = std::shared_ptr<qo::archiving::IScanner>;

  std::map<int, Scanner> TakeAll();
  void Put(int id, Scanner scanner);
  // Under the lock.
  void Retire(const Scanner& scanner);

  mutable std::mutex mutex_;
  std::map<int, Scanner> scanners_;
  // Those that left the table, for as long as anybody else holds them.
  std::vector<std::weak_ptr<qo::archiving::IScanner>> retired_;
  std::set<int> usable_;
  bool closed_ = false;
};

}  // namespace brask::tovak
