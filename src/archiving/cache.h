#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "archiving/dir_entry.h"
#include "archiving/properties.h"
#include "base/clock.h"

namespace qo::archiving {

class ICache {
 public:
  // Records a file that has just been downloaded, from `offset` on, into the local mirror.
  virtual void Add(const SDirEntry& file, std::uint64_t offset) = 0;

 protected:
  ~ICache() = default;
};

// Keeps the mirror of an object store within a size and an age. It knows the files that the mirror
// held when it was built and those added since; it deletes no others, and never a directory.
class Cache final : public ICache {
 public:
  // Throws without kFullyMountedPath, and for a limit that is no number.
  Cache(const PropertyMap& properties, const brask::tovak::Clock& clock);

  // Makes room first. Safe on any thread.
  void Add(const SDirEntry& file, std::uint64_t offset) override;

 private:
  using Index = std::multiset<SDirEntry>;  // oldest first

  void Load(const std::string& root);
  // Deletes what has expired and, when `incoming` does not fit, the oldest of the rest. The file at
  // `kept` stays whatever its age.
  void MakeRoom(const SDirEntry& incoming, Index::const_iterator kept);
  [[nodiscard]] bool IsExpired(const SDirEntry& file, std::int64_t now) const;
  // A file that cannot be deleted stays in the index.
  void Evict(Index::const_iterator file, const char* total_label);
  void Insert(const SDirEntry& file);
  void Forget(Index::const_iterator file);

  const brask::tovak::Clock& clock_;
  const std::string full_name_;
  const std::uint64_t limit_bytes_;
  const std::int64_t retention_seconds_;

  std::mutex mutex_;
  Index index_;
  std::unordered_map<std::string, Index::const_iterator> by_path_;
  std::uint64_t total_bytes_ = 0;
};

[[nodiscard]] std::shared_ptr<Cache> MakeCache(
    const PropertyMap& properties, const brask::tovak::Clock& clock = brask::tovak::SystemClock());

}  // namespace qo::archiving
