#include "base/time.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace brask::tovak {
namespace {

constexpr int kTmBaseYear = 1900;
constexpr std::int64_t kLastCalendarYear = 32767;  // the last that std::chrono::year holds
constexpr std::array<int, 12> kMonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::int64_t LeapYearsThrough(std::int64_t year) {
  return year / 4 - year / 100 + year / 400;
}

int MonthLength(std::int64_t year, int month) {
  const bool leap_day = month == 2 && LeapYearsThrough(year) != LeapYearsThrough(year - 1);
  return kMonthLengths[month - 1] + (leap_day ? 1 : 0);
}

std::int64_t DaysBeforeYear(std::int64_t year) {
  year = std::max<std::int64_t>(year, 1970);
  return (year - 1970) * 365 + LeapYearsThrough(year - 1) - LeapYearsThrough(1969);
}

constexpr bool Within(std::int64_t value, int first, int last) {
  return value >= first && value <= last;
}

std::int64_t UtcSeconds(std::int64_t year, std::int64_t month_number, int day, int hour, int minute,
                        int second) {
  if (year < kTmBaseYear || !Within(month_number, 1, 12)) return -1;
  const auto month = static_cast<int>(month_number);
  if (!Within(day, 1, MonthLength(year, month))) return -1;
  if (!Within(hour, 0, 23) || !Within(minute, 0, 59) || !Within(second, 0, 59)) return -1;

  std::int64_t days = 0;
  if (year >= 1970 && year <= kLastCalendarYear) {
    days = std::chrono::sys_days(std::chrono::year(static_cast<int>(year)) /
                                 std::chrono::month(static_cast<unsigned>(month)) /
                                 std::chrono::day(static_cast<unsigned>(day)))
               .time_since_epoch()
               .count();
  } else {
    // Before 1970 the year counts as 1970, though its months keep their own lengths.
    days = DaysBeforeYear(year) + day - 1;
    for (int earlier = 1; earlier < month; ++earlier) days += MonthLength(year, earlier);
  }
  return second + 60 * (minute + 60 * (hour + 24 * days));
}

std::optional<std::tm> BreakDown(WallSeconds time,
                                 std::tm* (*convert)(const std::time_t*, std::tm*)) {
  const std::time_t seconds = EpochSeconds(time);
  std::tm fields{};
  if (convert(&seconds, &fields) == nullptr) return std::nullopt;
  return fields;
}

}  // namespace

std::int64_t MakeUtc(const std::tm* time) {
  return UtcSeconds(std::int64_t{time->tm_year} + kTmBaseYear, std::int64_t{time->tm_mon} + 1,
                    time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
}

std::int64_t MakeUtcTime(int year, int month, int day, int hour, int minute, int second) {
  return UtcSeconds(year, month, day, hour, minute, second);
}

std::optional<std::tm> ToUtc(WallSeconds time) { return BreakDown(time, gmtime_r); }

std::optional<std::tm> ToLocal(WallSeconds time) { return BreakDown(time, localtime_r); }

std::string FormatLocal(WallSeconds time, const char* format) {
  const auto local = ToLocal(time);
  if (!local) return {};
  std::array<char, 256> text{};
  return {text.data(), std::strftime(text.data(), text.size(), format, &*local)};
}

}  // namespace brask::tovak
