#pragma once

// Readings of the local clock. They follow the calendar without gaps, whereas the clock itself
// skips some of them and shows others twice.

#include <chrono>

#include "base/time.h"

namespace brask::tovak {

using LocalSeconds = std::chrono::local_seconds;
using LocalHour = std::chrono::local_time<std::chrono::hours>;

// What the local clock shows at `time`.
[[nodiscard]] LocalSeconds LocalReading(WallSeconds time);

// When the clock showed a reading. The two differ for a reading that it repeated or skipped.
struct PossibleTimes {
  [[nodiscard]] static PossibleTimes Of(LocalSeconds reading);

  WallSeconds earliest;
  WallSeconds latest;
};

// Covers every reading that the clock showed from `begin` up to `end`. Neither `end` is included.
struct LocalSpan {
  [[nodiscard]] static LocalSpan Of(WallSeconds begin, WallSeconds end);

  LocalSeconds begin;
  LocalSeconds end;
};

}  // namespace brask::tovak
