#pragma once

#include <cstdint>
#include <vector>

namespace brask::tovak {

// A value that holds from one hour of the week to another.
struct SScheduleEntry {
  bool operator==(const SScheduleEntry&) const = default;

  std::int32_t first_hour;
  std::int32_t last_hour;
  std::int32_t value;  // A time-lapse interval; in a record schedule, the record mode.
};

using Schedule = std::vector<SScheduleEntry>;

}  // namespace brask::tovak
