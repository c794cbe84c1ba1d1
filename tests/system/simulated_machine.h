#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "support/manual_clock.h"

namespace brask::tovak {

// While it lives, the built library takes the time, the size of drives and what their files take
// from here instead of from the kernel. It carries no hook for that: the test program overrides the
// three libc calls.
class SimulatedMachine {
 public:
  struct Drive {
    std::uint64_t capacity_gb = 1000;
    // What each ".ps" file on the drive counts for, so that a few small files fill it.
    std::uint64_t megabytes_per_recording = 0;
    std::uint64_t otherwise_used_gb = 0;
    // When not 0, the drive reports its real size and use instead, so many times over.
    std::uint64_t magnification = 0;
  };

  SimulatedMachine();
  ~SimulatedMachine();

  // `path` as the module names the drive, with its final '/'. Other paths report their real size.
  void SetDrive(const std::string& path, Drive drive);
  std::optional<Drive> FindDrive(const std::string& path) const;
  // The drive that `path` lies on; "/d/" holds "/d/x" and "/d/" itself.
  std::optional<Drive> FindDriveOf(const std::string& path) const;

  ManualClock clock;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Drive> drives_;
};

}  // namespace brask::tovak
