#include "base/clock.h"

namespace brask::tovak {
namespace {

std::chrono::nanoseconds ReadClock(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

class OperatingSystemClock final : public Clock {
 public:
  // The boot clock runs on through a suspend, so no recording spans one.
  SteadyTime Steady() const override { return SteadyTime{ReadClock(CLOCK_BOOTTIME)}; }

  WallTime Wall() const override {
    return WallTime{std::chrono::floor<std::chrono::milliseconds>(ReadClock(CLOCK_REALTIME))};
  }
};

}  // namespace

const Clock& SystemClock() {
  static constexpr OperatingSystemClock kClock;
  return kClock;
}

}  // namespace brask::tovak
