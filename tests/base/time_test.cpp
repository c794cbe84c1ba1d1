/*
 * Checks the conversion between calendar fields and seconds since 1970 in both directions, and the
 * range of local readings that a span covers when the clock is set back within it.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include "base/local_time.h"
#include "support/manual_clock.h"

namespace brask::tovak {
namespace {

TEST(MakeUtcTime, ConvertsValidDatesAndRefusesTheRest) {
  // -1 stands for a refused date. Years before 1970 count from their own January 1: March 1 is day
  // 31 + 29 = 60 in 1968, but day 59 in 1900, which is no leap year.
  const struct {
    int year, month, day, hour, minute, second;
    std::int64_t expected;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2024, 1, 1, 0, 0, 0, 1704067200},
      {2024, 2, 29, 23, 59, 59, 1709251199},
      {2000, 2, 29, 0, 0, 0, 951782400},
      {2100, 3, 1, 0, 0, 0, 4107542400},
      {1968, 3, 1, 0, 0, 0, 60 * 86400},
      {1900, 3, 1, 0, 0, 0, 59 * 86400},
      {2023, 2, 29, 0, 0, 0, -1},
      {2100, 2, 29, 0, 0, 0, -1},
      {1899, 1, 1, 0, 0, 0, -1},
      {2024, 0, 1, 0, 0, 0, -1},
      {2024, 13, 1, 0, 0, 0, -1},
      {2024, 1, 0, 0, 0, 0, -1},
      {2024, 1, 1, 24, 0, 0, -1},
      {2024, 1, 1, 0, 60, 0, -1},
      {2024, 1, 1, 0, 0, 60, -1},
      {2024, 1, 1, -1, 0, 0, -1},
      {2024, 1, 1, 0, -1, 0, -1},
      {2024, 1, 1, 0, 0, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeUtcTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.year << '-' << c.month << '-' << c.day;
  }
}

TEST(MakeUtc, UndoesToUtcBeyond2038) {
  // The step is no whole number of days, so the time of day varies as well as the date.
  for (std::int64_t time = 0; time < 5'000'000'000; time += 9'999'991) {
    const auto fields = ToUtc(FromEpochSeconds(time));
    ASSERT_EQ(MakeUtc(&fields.value()), time);
  }
}

// Chatham sets its clocks back from 03:45 to 02:45, so the readings on either side of the change
// lie in different hours.
TEST(LocalSpan, TakesInTheReadingsOfAnHourThatTheClockLeavesWithinTheSpan) {
  using namespace std::chrono;
  SetTimeZone("CHAST-12:45CHADT,M9.5.0/2:45,M4.1.0/3:45");
  // 14:00 UTC is 03:45 at the summer offset of 13:45, and 02:45 at 12:45. The first span reads
  // 03:15 to 02:50 at its ends but reaches 03:44:59 within; the second reads 03:40 to 03:15 but
  // falls to 02:45.
  const WallSeconds change = sys_days{2025y / April / 5} + 14h;
  const LocalSpan ending_after = LocalSpan::Of(change - 30min, change + 5min);
  EXPECT_GT(ending_after.end, LocalReading(change - 1s));
  const LocalSpan beginning_before = LocalSpan::Of(change - 5min, change + 30min);
  EXPECT_LE(beginning_before.begin, LocalReading(change));
}

}  // namespace
}  // namespace brask::tovak
