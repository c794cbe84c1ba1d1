/*
 * Checks the texts for error numbers, known and unknown, and the grouping of digits in counts, for
 * which the test's locales have to be set up first.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "support/locales.h"

namespace brask::tovak {
namespace {

TEST(KnownErrorText, IsEmptyOnlyForANumberWithoutText) {
  EXPECT_EQ(KnownErrorText(ENOENT), ErrorText(ENOENT));
  EXPECT_FALSE(KnownErrorText(ENOENT).empty());
  for (const int unknown : {0x7FFF, -1}) EXPECT_EQ(KnownErrorText(unknown), "") << unknown;
}

TEST(FormatCount, GroupsTheDigitsByThousandsWhereTheLocaleIsThere) {
  UseBuiltLocales();
  // Covers both sides of the first separator and the largest 64-bit value, with seven groups.
  for (const auto& [count, text] : {std::pair<std::uint64_t, const char*>{0, "0"},
                                    {999, "999"},
                                    {1000, "1,000"},
                                    {1234567, "1,234,567"},
                                    {UINT64_MAX, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(FormatCount(count), text);
  }
}

}  // namespace
}  // namespace brask::tovak
