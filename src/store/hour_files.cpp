#include "store/hour_files.h"

#include "base/directory.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

// Opening a pipe or a device could hold the search up for ever.
bool IsDataFile(const Directory::Entry& entry) {
  return (entry.type == Directory::Type::kFile || entry.type == Directory::Type::kSymlink) &&
         entry.name.ends_with(kDataExtension) && !entry.name.starts_with('.');
}

}  // namespace

HourFiles::HourFiles(LocalHour hour, const DriveList& drives) : hour_(hour) {
  const std::string directory = TreeDirectory(hour);
  for (const std::string& drive : drives) {
    directories_.push_back(drive + directory);
    List(directories_.size() - 1);
  }
}

void HourFiles::List(std::size_t drive) {
  for (Directory listing(directories_[drive]); const auto entry = listing.Next();) {
    if (!IsDataFile(*entry)) continue;
    names_[SRecordFileName{texts_.emplace_back(entry->name)}].push_back(drive);
  }
}

}  // namespace brask::tovak
