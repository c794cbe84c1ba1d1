#pragma once

#include <atomic>
#include <cstdlib>

#include "base/clock.h"

namespace brask::tovak {

// Monday 2 June 2025, 10:00:00 UTC.
inline constexpr WallSeconds kTestEpoch = FromEpochSeconds(1748858400);

// Stands still until it is moved.
class ManualClock final : public Clock {
 public:
  SteadyTime Steady() const override { return SteadyTime{std::chrono::milliseconds{steady_ms_}}; }
  WallTime Wall() const override { return WallTime{std::chrono::milliseconds{wall_ms_}}; }

  void Advance(std::chrono::milliseconds step) {
    wall_ms_ += step.count();
    steady_ms_ += step.count();
  }
  void SetWall(WallTime time) { wall_ms_ = time.time_since_epoch().count(); }

 private:
  std::atomic<std::int64_t> steady_ms_ = 1000;
  std::atomic<std::int64_t> wall_ms_ = EpochSeconds(kTestEpoch) * 1000;
};

// Central European time as a rule, so that no zone files are needed. In 2025 the clocks skip an
// hour on 30 March and repeat one on 26 October, both at 01:00 UTC.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Call while no other thread runs.
inline void SetTimeZone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

}  // namespace brask::tovak
