#pragma once

#include "base/time.h"

namespace brask::tovak {

// The module's only source of the time. Safe on any thread.
class Clock {
 public:
  // Never steps back. For ages and intervals only: it is no deadline for a condition variable.
  [[nodiscard]] virtual SteadyTime Steady() const = 0;
  [[nodiscard]] virtual WallTime Wall() const = 0;

  [[nodiscard]] WallSeconds WallInSeconds() const {
    return std::chrono::floor<std::chrono::seconds>(Wall());
  }

 protected:
  // Trivial, so that the system clock outlives a worker that is still running at process exit.
  ~Clock() = default;
};

// The clocks of the operating system.
const Clock& SystemClock();

}  // namespace brask::tovak
