#include "recorder/message_queue.h"

#include <gmock/gmock.h>

#include "support/fake_eventer.h"

namespace brask::tovak {
namespace {

using enum MessageQueue::Priority;

TEST(MessageQueue, UrgentMessagesPassTheOthersButNotEachOther) {
  FakeEventer host;
  MessageQueue queue;
  for (const char* text : {"a", "B", "c", "D"}) {
    ASSERT_TRUE(queue.Push({.buffer{host, text, 1}}, *text < 'a' ? kUrgent : kOrdinary));
  }
  std::string order;
  while (const auto taken = queue.Take({})) order += taken->message.buffer.Text();
  EXPECT_EQ(order, "BDac");
}

TEST(MessageQueue, HandsBackWhatWaitsAtTheEndUpToTheLimit) {
  for (const auto& [waiting, handed_back] : {std::pair{29999, 29999U}, {30000, 0U}}) {
    FakeEventer host;
    {
      MessageQueue queue;
      for (int n = 0; n < waiting; ++n) ASSERT_TRUE(queue.Push({.buffer{host, "", 0}}, kOrdinary));
      queue.Stop();
      EXPECT_FALSE(queue.Push({.buffer{host, "", 0}}, kUrgent));
      EXPECT_FALSE(queue.Take({}));
    }
    EXPECT_EQ(host.TakeHandedBack().size(), handed_back);
  }
}

}  // namespace
}  // namespace brask::tovak
