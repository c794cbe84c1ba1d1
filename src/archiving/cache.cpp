/*
 * Holds the local mirror within a byte limit and deletes files past the retention time. The
 * constructor walks the year, month, day and hour directories to index what is there; later, Add
 * takes in a downloaded file and, under the lock, evicts first and inserts second. The index, the
 * map from normalized path to index position and the byte total describe the same files, so they
 * change together, in Insert and Forget. Loading evicts nothing by age or size; that waits for the
 * first Add.
 */
#include "archiving/cache.h"

#include <array>
#include <cinttypes>
#include <climits>
#include <functional>
#include <span>

#include "archiving/local_disk_scanner.h"
#include "archiving/working_file.h"
#include "base/directory.h"
#include "base/text.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
using Path = IScanner::Path;

struct Bounds {
  [[nodiscard]] bool Hold(int value) const { return value >= first && value <= last; }

  int first;
  int last;
};

constexpr int kDefaultGigabytes = 50;
constexpr Bounds kGigabytes{1, 1024};
constexpr int kDefaultRetention = 86400;
constexpr Bounds kRetention{3600, INT_MAX};

// Month, day and hour.
constexpr std::array kLevelsBelowYear{Bounds{1, 12}, Bounds{1, 31}, Bounds{0, 23}};

// A value outside the bounds gives the default, not the nearest bound: 2000 gigabytes become 50.
// Text that does not start with a number makes std::stoi throw.
int Setting(const PropertyMap& properties, const char* key, Bounds bounds, int otherwise) {
  const auto setting = properties.find(key);
  const int value = setting != properties.end() ? std::stoi(setting->second) : otherwise;
  return bounds.Hold(value) ? value : otherwise;
}

// One file may be named with and without doubled separators.
std::string Identity(const SDirEntry& file) { return Path(file.path).lexically_normal(); }

// In order of time.
void ForEachHourDirectory(const Path& directory, std::span<const Bounds> levels,
                          const std::function<void(const Path&)>& visit) {
  if (levels.empty()) return visit(directory);
  std::set<std::string> names;
  Directory listing(directory);
  while (const auto entry = listing.Next()) {
    const auto number = ParseNumber<unsigned char>(entry->name);
    // Names must have two digits: at the hour level "07" is taken, "7" and "24" are not. The fixed
    // width makes the set's alphabetical order the order of time.
    if (entry->name.size() == 2 && number && levels[0].Hold(*number)) names.emplace(entry->name);
  }
  for (const auto& name : names) ForEachHourDirectory(directory / name, levels.subspan(1), visit);
}

std::set<SDirEntry> ListFiles(const Path& directory) {
  std::set<SDirEntry> files;
  int count = 0;
  std::uint64_t bytes = 0;
  std::string ignored;
  if (!CLocalDiskScanner().QueryDirectory(directory, count, bytes, &files, true, ignored))
    return {};
  return files;
}

std::uint64_t SizeOnDisk(const Path& path) {
  std::uint64_t size = 0;
  std::string ignored;
  CLocalDiskScanner().GetFileSize(path, size, ignored);
  return size;
}

}  // namespace

std::shared_ptr<Cache> MakeCache(const PropertyMap& properties, const Clock& clock) {
  return std::make_shared<Cache>(properties, clock);
}

Cache::Cache(const PropertyMap& properties, const Clock& clock)
    : clock_(clock),
      full_name_(properties.contains(kFullName) ? properties.at(kFullName) : ""),
      limit_bytes_(std::uint64_t{1 << 30} *
                   Setting(properties, kCacheSizeGigabytes, kGigabytes, kDefaultGigabytes)),
      retention_seconds_(
          Setting(properties, kCacheRetentionSeconds, kRetention, kDefaultRetention)) {
  Load(properties.at(kFullyMountedPath));
  if (total_bytes_ == 0) return;
  Log(LogLevel::kInfo, "[%s] cache loaded count=%zu size=%" PRIu64, full_name_.c_str(),
      index_.size(), total_bytes_);
}

void Cache::Load(const std::string& root) {
  std::set<int> years;
  std::string ignored;
  if (!CLocalDiskScanner().GetYears(root, years, ignored)) return;

  const auto load_hour = [this](const Path& directory) {
    for (SDirEntry file : ListFiles(directory)) {
      if (WorkingFile::IsWorkingName(file.name)) {
        WorkingFile::RemoveIfAbandoned(file.path);
        continue;
      }
      // No download makes such a name, and with its backslashes as separators it names another
      // file, perhaps outside the mirror.
      if (file.name.find('\\') != std::string::npos) continue;
      file.path = IScanner::ConvertPath(file.path);
      // QueryDirectory delivers entries that sort by name, whereas the index must sort by time to
      // have the oldest first.
      file.byName = false;
      Insert(file);
    }
  };
  for (const int year : years) {
    ForEachHourDirectory(Path(root) / std::to_string(year), kLevelsBelowYear, load_hour);
  }
}

void Cache::Add(const SDirEntry& file, std::uint64_t /*offset*/) {
  const std::lock_guard lock(mutex_);
  const auto found = by_path_.find(Identity(file));
  const auto earlier = found != by_path_.end() ? found->second : index_.cend();
  // `earlier` is spared because its iterator is used below and its file has just been written to.
  MakeRoom(file, earlier);

  if (earlier == index_.end()) {
    Insert(file);
    Log(LogLevel::kTrace, "[%s] cache+ file=%s size=%" PRIu64 " count=%zu total=%" PRIu64,
        full_name_.c_str(), file.path.c_str(), file.size, index_.size(), total_bytes_);
    return;
  }
  // The download was one more range of the file.
  SDirEntry grown = file;
  grown.size = SizeOnDisk(file.path);
  // Forget has to come first. After Insert the path would already map to the new entry, and Forget
  // would erase that mapping.
  Forget(earlier);
  Insert(grown);
}

void Cache::MakeRoom(const SDirEntry& incoming, Index::const_iterator kept) {
  const std::int64_t now = EpochSeconds(clock_.Wall());
  for (auto next = index_.begin(); next != index_.end();) {
    // Evict may erase the entry, so the loop moves on before calling it.
    const auto file = next++;
    if (file == kept) continue;
    if (!IsExpired(*file, now)) break;
    Evict(file, "total");
  }
  if (total_bytes_ + incoming.size <= limit_bytes_) return;

  // Going further down spares the next downloads this pass.
  const std::uint64_t target = limit_bytes_ * 9 / 10;
  // With a limit of 50 GiB and 49.5 in use, a new file of 1 GiB brings the old total down to 44 or
  // less, which makes at most 45 with the newcomer. A file larger than the target costs every
  // other entry but `kept`, as far as they can be deleted, and is still added.
  for (auto next = index_.begin(); next != index_.end() && total_bytes_ + incoming.size > target;) {
    const auto file = next++;
    if (file != kept) Evict(file, "*total");
  }
}

// A time far in the future is as little to be trusted as none.
bool Cache::IsExpired(const SDirEntry& file, std::int64_t now) const {
  // With a retention of 86400 and `now` at 1000000, times up to 913600 and from 1086400 on count
  // as expired.
  return file.mtime == 0 || file.mtime <= now - retention_seconds_ ||
         file.mtime >= now + retention_seconds_;
}

void Cache::Evict(Index::const_iterator file, const char* total_label) {
  std::string ignored;
  // RemoveFile also returns true for a file that is already gone, so its entry is dropped as well.
  if (!CLocalDiskScanner().RemoveFile(file->path, ignored)) return;
  // Logged before Forget, which invalidates `file`; hence the new count and total are worked out
  // ahead.
  Log(LogLevel::kTrace, "[%s] cache- file=%s size=%" PRIu64 " count=%zu %s=%" PRIu64,
      full_name_.c_str(), file->path.c_str(), file->size, index_.size() - 1, total_label,
      total_bytes_ - file->size);
  Forget(file);
}

void Cache::Insert(const SDirEntry& file) {
  by_path_.insert_or_assign(Identity(file), index_.insert(file));
  total_bytes_ += file.size;
}

void Cache::Forget(Index::const_iterator file) {
  total_bytes_ -= file->size;
  by_path_.erase(Identity(*file));
  index_.erase(file);
}

}  // namespace qo::archiving
