#pragma once

// Reads the module's XML posts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/host.h"

namespace standin {

struct DriveStatus {
  std::string name;
  int size_gb = 0;
  int free_gb = 0;
  bool alarm = false;
  std::string message;
};

// A stretch of footage in the answer to a summary search. Both ends are whole seconds, included.
struct Clip {
  std::uint32_t device;
  std::int64_t start;
  std::int64_t end;
  bool motion;
};

// The first drive of the last full status report among `posts`.
std::optional<DriveStatus> FindDriveStatus(const std::vector<XmlPost>& posts);

std::vector<Clip> ReadClips(const std::string& search_result);

}  // namespace standin
