#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qo::archiving {

// One file of a directory query or of the download cache.
struct SDirEntry {
  // One container holds entries of one order only.
  bool operator<(const SDirEntry& other) const {
    return byName ? name < other.name : mtime < other.mtime;
  }

  std::string path;  // A local path or an object key.
  std::string name;
  std::uint64_t size = 0;
  bool byName = false;
  std::time_t mtime = 0;  // 0 when it was not asked for.
};

}  // namespace qo::archiving
