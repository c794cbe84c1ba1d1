#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brask::tovak {
namespace {

TEST(KnownErrorText, IsEmptyOnlyForANumberWithoutText) {
  EXPECT_EQ(KnownErrorText(ENOENT), ErrorText(ENOENT));
  EXPECT_FALSE(KnownErrorText(ENOENT).empty());
  for (const int unknown : {0x7FFF, -1}) EXPECT_EQ(KnownErrorText(unknown), "") << unknown;
}

}  // namespace
}  // namespace brask::tovak
