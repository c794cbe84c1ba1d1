#include "base/time.h"

#include <gtest/gtest.h>

namespace brask::tovak {
namespace {

TEST(MakeUtcTime, ConvertsValidDatesAndRefusesTheRest) {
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
      {2023, 2, 29, 0, 0, 0, -1},
      {2100, 2, 29, 0, 0, 0, -1},
      {1899, 1, 1, 0, 0, 0, -1},
      {2024, 0, 1, 0, 0, 0, -1},
      {2024, 13, 1, 0, 0, 0, -1},
      {2024, 1, 0, 0, 0, 0, -1},
      {2024, 1, 1, 24, 0, 0, -1},
      {2024, 1, 1, 0, 60, 0, -1},
      {2024, 1, 1, 0, 0, 60, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeUtcTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.year << '-' << c.month << '-' << c.day;
  }
}

TEST(MakeUtc, UndoesToUtcBeyond2038) {
  for (std::int64_t time = 0; time < 5'000'000'000; time += 9'999'991) {
    const auto fields = ToUtc(FromEpochSeconds(time));
    ASSERT_EQ(MakeUtc(&fields.value()), time);
  }
}

}  // namespace
}  // namespace brask::tovak
