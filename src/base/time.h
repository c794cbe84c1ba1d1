#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace brask::tovak {

static_assert(sizeof(std::time_t) == 8, "build with _TIME_BITS=64");

using WallSeconds = std::chrono::sys_seconds;
using WallTime = std::chrono::sys_time<std::chrono::milliseconds>;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr WallSeconds FromEpochSeconds(std::int64_t seconds) {
  return WallSeconds{std::chrono::seconds{seconds}};
}

// Whole seconds since 1970, rounded down.
template <class Duration>
constexpr std::int64_t EpochSeconds(std::chrono::sys_time<Duration> time) {
  return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// Milliseconds within the second, 0 to 999.
constexpr int MillisecondOf(WallTime time) {
  return static_cast<int>((time - std::chrono::floor<std::chrono::seconds>(time)).count());
}

// Seconds since 1970 of a UTC date and time, or -1 when a field is out of range. A year from 1900
// to 1969 counts as if it began on 1 January 1970.
[[nodiscard]] std::int64_t MakeUtc(const std::tm* time);

// The same for the year in full and a month from 1 to 12.
[[nodiscard]] std::int64_t MakeUtcTime(int year, int month, int day, int hour, int minute,
                                       int second);

[[nodiscard]] std::optional<std::tm> ToUtc(WallSeconds time);
[[nodiscard]] std::optional<std::tm> ToLocal(WallSeconds time);

// strftime of the local time; empty when that time cannot be formed.
[[nodiscard]] std::string FormatLocal(WallSeconds time, const char* format);

}  // namespace brask::tovak
