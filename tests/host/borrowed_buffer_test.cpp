/*
 * Follows two buffers, told apart by their addresses, through moves and checks that each returns
 * to the host exactly once.
 */
#include "host/borrowed_buffer.h"

#include <gmock/gmock.h>

#include "support/fake_eventer.h"

namespace brask::tovak {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(BorrowedBuffer, GoesBackOnceHoweverItIsMoved) {
  FakeEventer host;
  const std::uint8_t first = 1;
  const std::uint8_t second = 2;
  {
    BorrowedBuffer source(host, &first, 1);
    BorrowedBuffer held(std::move(source));
    EXPECT_FALSE(source);
    EXPECT_EQ(held.Bytes().data(), &first);

    held = BorrowedBuffer(host, &second, 1);  // what it held goes back
    EXPECT_THAT(host.TakeHandedBack(), ElementsAre(&first));
    BorrowedBuffer& same = held;
    // Moving onto itself must neither hand the buffer back nor lose it. The reference hides the
    // self-move from compiler warnings.
    held = std::move(same);
    EXPECT_EQ(held.Bytes().data(), &second);
    EXPECT_THAT(host.TakeHandedBack(), IsEmpty());

    // A buffer that was moved from can be filled again.
    source = std::move(held);
    source.HandBack();
    // The second call does nothing, and neither do the destructors at the end of this scope.
    source.HandBack();
  }
  EXPECT_THAT(host.TakeHandedBack(), ElementsAre(&second));
}

}  // namespace
}  // namespace brask::tovak
