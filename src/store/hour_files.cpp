/*
 * Merges the listings of one hour's directory on several drives into one map from file name to
 * drive positions. The constructor builds the paths before it lists them, and lists them in drive
 * order, which keeps each name's positions ascending. Names that the filter rejects go to a tally
 * instead.
 */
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

HourFiles::HourFiles(LocalHour hour, const DriveList& drives,
                     std::optional<std::span<const SearchKey>> wanted)
    : hour_(hour) {
  const std::string directory = TreeDirectory(hour);
  for (const std::string& drive : drives) directories_.push_back(drive + directory);
  for (std::size_t drive = 0; drive < directories_.size(); ++drive) List(drive, wanted);
}

void HourFiles::List(std::size_t drive, std::optional<std::span<const SearchKey>> wanted) {
  for (Directory listing(directories_[drive]); const auto entry = listing.Next();) {
    if (!IsDataFile(*entry)) continue;
    if (wanted && !NamesWantedDevice(entry->name, *wanted)) {
      PassOver(entry->name);
      continue;
    }
    // A deque does not move its elements when it grows at the end, so the views inside the map's
    // keys stay valid. A name on drives 0 and 2 ends with {0, 2}.
    names_[SRecordFileName{texts_.emplace_back(entry->name)}].push_back(drive);
  }
}

// Within one directory, names are unique.
void HourFiles::PassOver(std::string_view name) {
  if (directories_.size() == 1) {
    ++passed_over_count_;
  } else if (!passed_over_.contains(name)) {
    passed_over_.emplace(name);
  }
}

}  // namespace brask::tovak
