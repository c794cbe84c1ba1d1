#include "container/frame_time.h"

#include <algorithm>
#include <chrono>

#include "container/ps_file.h"

namespace brask::tovak {
namespace {

namespace chrono = std::chrono;

constexpr int kFirstYear = 2000;

chrono::year_month_day Unpack(std::uint16_t date) {
  return {chrono::year(kFirstYear + (date >> 9)), chrono::month(date >> 5 & 15),
          chrono::day(date & 31)};
}

void SetDate(SPsFrameInfo& frame, chrono::year_month_day date) {
  frame.year = static_cast<std::uint16_t>(int{date.year()});
  frame.month = static_cast<std::uint16_t>(unsigned{date.month()});
  frame.day = static_cast<std::uint16_t>(unsigned{date.day()});
}

void SetTimeOfDay(SPsFrameInfo& frame, std::uint32_t ms) {
  frame.hour = static_cast<std::uint16_t>(ms / 3'600'000);
  frame.minute = static_cast<std::uint16_t>(ms / 60'000 % 60);
  frame.second = static_cast<std::uint16_t>(ms / 1000 % 60);
  frame.millisecond = static_cast<std::uint16_t>(ms % 1000);
}

}  // namespace

namespace ps {

Stamp Stamp::Of(const SPsFrameInfo& frame) {
  const std::uint32_t seconds = (frame.hour * 60U + frame.minute) * 60 + frame.second;
  return {static_cast<std::uint16_t>((frame.year - kFirstYear) << 9 | frame.month << 5 | frame.day),
          seconds * 1000 + frame.millisecond};
}

Stamp Stamp::At(std::int64_t ms_since_1970) {
  SPsFrameInfo frame;
  PsFileSetFrameTime(frame, WallTime(chrono::milliseconds(ms_since_1970)));
  return Of(frame);
}

void DescribeTime(Stamp stamp, SPsFrameInfo& frame) {
  auto date = Unpack(stamp.date);
  if (const std::uint32_t days = stamp.ms / kMsPerDay; days != 0) {
    // The calendar moves a real date on; any other packed date moves on as a number, so that the
    // excess is never dropped.
    date = date.ok() ? chrono::year_month_day(chrono::sys_days(date) + chrono::days(days))
                     : Unpack(static_cast<std::uint16_t>(stamp.date + days));
  }
  frame.ms_of_day = stamp.ms % kMsPerDay;
  SetDate(frame, date);
  SetTimeOfDay(frame, frame.ms_of_day);
  frame.packed_date = Stamp::Of(frame).date;
}

std::tm BreakDown(Stamp stamp) {
  SPsFrameInfo time;
  DescribeTime(stamp, time);
  return {.tm_sec = time.second,
          .tm_min = time.minute,
          .tm_hour = time.hour,
          .tm_mday = time.day,
          .tm_mon = time.month - 1,
          .tm_year = time.year - 1900,
          .tm_wday = -1,
          .tm_yday = -1};
}

}  // namespace ps

void PsFileSetFrameTime(SPsFrameInfo& frame, WallTime time) {
  constexpr WallTime kEarliest = chrono::sys_days(chrono::year(0) / 1 / 1);
  constexpr WallTime kLatest = chrono::sys_days(chrono::year::max() / 12 / 31);
  time = std::clamp(time, kEarliest, kLatest);
  const auto midnight = chrono::floor<chrono::days>(time);
  SetDate(frame, midnight);
  SetTimeOfDay(frame, static_cast<std::uint32_t>((time - midnight).count()));
}

std::int64_t PsFileFrameTime(const SPsFrameInfo& frame) {
  return MakeUtcTime(frame.year, frame.month, frame.day, frame.hour, frame.minute, frame.second);
}

std::int64_t PsFileFrameTimeScaled(const SPsFrameInfo& frame, std::int64_t units_per_second) {
  return PsFileFrameTime(frame) * units_per_second + frame.millisecond * (units_per_second / 1000);
}

}  // namespace brask::tovak
