#pragma once

#include <cstdint>
#include <ctime>

#include "container/ps_types.h"

namespace brask::tovak::ps {

inline constexpr std::uint32_t kMsPerDay = 86'400'000;

// A moment in UTC, as both files store it.
struct Stamp {
  [[nodiscard]] static Stamp Of(const SPsFrameInfo& frame);
  [[nodiscard]] static Stamp At(std::int64_t ms_since_1970);

  [[nodiscard]] bool IsAfter(Stamp other) const {
    return date != other.date ? date > other.date : ms > other.ms;
  }

  std::uint16_t date = 0;  // (year - 2000) << 9 | month << 5 | day
  std::uint32_t ms = 0;    // of the day
};

struct Period {
  Stamp first;
  Stamp last;
};

// In both, milliseconds beyond the end of the day carry into the date.
void DescribeTime(Stamp stamp, SPsFrameInfo& frame);
[[nodiscard]] std::tm BreakDown(Stamp stamp);

}  // namespace brask::tovak::ps
