#include "tools/host/ledger.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

// The checks of the system tests rest on these counts, whether the ledger owns the bytes or not.
TEST(Ledger, CountsEachLoanOnceAndAnyHandBackBeyondItAsAStray) {
  Ledger ledger;
  const char kept[] = "kept";
  const void* owned = ledger.Lend(Bytes{1, 2, 3});
  ledger.Lend(kept);
  ledger.Lend(kept);
  EXPECT_EQ(ledger.Outstanding(), 3U);

  for (const void* address :
       {owned, static_cast<const void*>(kept), static_cast<const void*>(kept)}) {
    ledger.TakeBack(address);
  }
  ledger.WaitFor(kept);
  ledger.WaitUntilAtMost(0);
  EXPECT_EQ(ledger.Strays(), 0U);

  ledger.TakeBack(kept);
  ledger.TakeBack(owned);
  EXPECT_EQ(ledger.Outstanding(), 0U);
  EXPECT_EQ(ledger.Strays(), 2U);

  ledger.Lend(kept);
  EXPECT_EQ(ledger.Outstanding(), 1U);
  ledger.TakeBack(kept);
  EXPECT_EQ(ledger.Strays(), 2U);
}

}  // namespace
}  // namespace standin
