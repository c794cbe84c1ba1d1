#include "base/local_time.h"

#include <algorithm>

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// More than any zone lies from UTC, and less than the time between two changes of its clocks.
constexpr auto kAroundAChange = 24h;
// More than any zone sets its clocks back for the winter.
constexpr auto kLongestRepeat = 3h;

std::chrono::seconds OffsetAt(WallSeconds time) {
  const auto local = ToLocal(time);
  return std::chrono::seconds{local ? local->tm_gmtoff : 0};
}

LocalSeconds Shifted(WallSeconds time, std::chrono::seconds offset) {
  return LocalSeconds{time.time_since_epoch() + offset};
}

}  // namespace

LocalSeconds LocalReading(WallSeconds time) { return Shifted(time, OffsetAt(time)); }

PossibleTimes PossibleTimes::Of(LocalSeconds reading) {
  const WallSeconds as_utc{reading.time_since_epoch()};
  const WallSeconds by_old_offset = as_utc - OffsetAt(as_utc - kAroundAChange);
  const WallSeconds by_new_offset = as_utc - OffsetAt(as_utc + kAroundAChange);
  if (by_old_offset == by_new_offset) return {by_old_offset, by_old_offset};

  const bool old_fits = LocalReading(by_old_offset) == reading;
  const bool new_fits = LocalReading(by_new_offset) == reading;
  if (old_fits == new_fits) {
    return {std::min(by_old_offset, by_new_offset), std::max(by_old_offset, by_new_offset)};
  }
  const WallSeconds only = old_fits ? by_old_offset : by_new_offset;
  return {only, only};
}

// When the clock is set back in between, the lowest and highest readings are not those at the ends.
LocalSpan LocalSpan::Of(WallSeconds begin, WallSeconds end) {
  const WallSeconds soon_after_begin = std::min(begin + kLongestRepeat, end);
  const WallSeconds just_before_end = std::max(end - kLongestRepeat, begin);
  return {Shifted(begin, std::min(OffsetAt(begin), OffsetAt(soon_after_begin))),
          Shifted(end, std::max(OffsetAt(end), OffsetAt(just_before_end)))};
}

}  // namespace brask::tovak
