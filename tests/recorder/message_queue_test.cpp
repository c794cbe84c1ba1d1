/*
 * Checks the order in which the queue gives out messages and what becomes of those still waiting
 * when it ends. Messages refer to text owned by the test, and the fake host notes the address of a
 * buffer when it comes back, so the tests can tell messages apart by address. A taken message goes
 * back when the test lets go of it, the rest after Stop, when the queue is destroyed.
 */
#include "recorder/message_queue.h"

#include <gmock/gmock.h>

#include <array>

#include "recorder/record_mgr.h"
#include "support/fake_eventer.h"

namespace brask::tovak {
namespace {

using enum MessageQueue::Priority;

// Urgent messages are partial updates of the settings, so the newer of two must be applied last.
TEST(MessageQueue, UrgentMessagesPassTheOthersButNotEachOther) {
  FakeEventer host;
  MessageQueue queue;
  for (const char* text : {"a", "B", "c", "D"}) {
    // Capitals come before 'a' in ASCII, so the case of the letter picks the priority.
    ASSERT_TRUE(queue.Push({.buffer{host, text, 1}}, *text < 'a' ? kUrgent : kOrdinary));
  }
  std::string order;
  while (const auto taken = queue.Take({})) order += taken->Message().buffer.Text();
  EXPECT_EQ(order, "BDac");
}

// The worker holds the ordinary messages that it took in one go while it works through them.
TEST(MessageQueue, UrgentMessagesPassATakenBatchAndTheCountsSeeIt) {
  FakeEventer host;
  MessageQueue queue;
  const auto push = [&](const char* text) {
    ASSERT_TRUE(queue.Push({.buffer{host, text, 1}}, *text < 'a' ? kUrgent : kOrdinary));
  };
  std::string order;
  const auto take = [&] {
    const auto taken = queue.Take({});
    if (taken)
      order += std::string(taken->Message().buffer.Text()) + std::to_string(taken->StillQueued());
    return taken.has_value();
  };
  for (const char* text : {"a", "b", "c"}) push(text);
  ASSERT_TRUE(take());
  for (const char* text : {"D", "e", "F"}) push(text);
  while (take()) {
  }
  // Each letter is followed by the count still queued. Taking a leaves b and c, so 2; with D, e
  // and F added, taking D leaves F, b, c and e, so 4. The urgent F still passes b and c.
  EXPECT_EQ(order, "a2D4F3b2c1e0");
}

// Only the exact words, in a configuration, make it urgent; what waits at the end goes back in
// order.
TEST(MessageQueue, OnlyAConfigurationThatSaysDeltaOneIsUrgent) {
  using enum SQueuedMsg::Kind;
  const struct {
    SQueuedMsg::Kind kind;
    std::string_view text;
  } messages[] = {
      {kConfiguration, R"(<Qarv Delta="2"/>)"},    {kText, R"(<Qarv Delta="1"/>)"},
      {kWritten, R"(<Qarv Delta="1"/>)"},          {kConfiguration, "<Qarv Delta='1'/>"},
      {kConfiguration, R"(<Qarv><a Delta="1"/>)"}, {kConfiguration, R"(<Qarv Delta="1"/>)"},
  };
  FakeEventer host;
  {
    // No message is taken here; the end of the block destroys the manager, which hands back what
    // it holds in the order of the queue.
    CFileSystem file_system(host, host.clock);
    CRecordMgr manager(host, host.clock, file_system);
    for (const auto& [kind, text] : messages) {
      ASSERT_TRUE(manager.Enqueue(
          {.kind = kind, .buffer{host, text.data(), static_cast<std::uint32_t>(text.size())}}));
    }
  }
  std::vector<const void*> order;
  // Messages 4 and 5 are urgent and go first: the words count in an inner element too. The others
  // fail by the value 2, by their kind, or by the single quotes.
  for (const std::size_t n : {4, 5, 0, 1, 2, 3}) order.push_back(messages[n].text.data());
  EXPECT_EQ(host.TakeHandedBack(), order);
}

TEST(MessageQueue, StopsBetweenTheMessagesOfATakenBatchAndHandsBackTheRest) {
  FakeEventer host;
  const std::array<char, 3> texts{'a', 'b', 'c'};
  {
    MessageQueue queue;
    for (const char& text : texts) ASSERT_TRUE(queue.Push({.buffer{host, &text, 1}}, kOrdinary));
    // The message lives until the end of this statement, so its text is back with the host on the
    // next line, while b and c still wait.
    EXPECT_TRUE(queue.Take({}));
    EXPECT_EQ(host.TakeHandedBack(), std::vector<const void*>{&texts[0]});
    queue.Stop();
    EXPECT_FALSE(queue.Take({}));
  }
  EXPECT_EQ(host.TakeHandedBack(), (std::vector<const void*>{&texts[1], &texts[2]}));
}

// Hundreds of messages, so that they fill several of the blocks that hold them.
TEST(MessageQueue, KeepsTheOrderOfManyAndHandsBackTheUntakenInOrder) {
  FakeEventer host;
  std::array<char, 400> messages{};
  std::vector<const void*> taken;
  std::vector<const void*> expected_back;
  {
    MessageQueue queue;
    const auto push = [&](std::size_t first, std::size_t last, MessageQueue::Priority priority) {
      for (std::size_t n = first; n < last; ++n) {
        ASSERT_TRUE(queue.Push({.buffer{host, &messages[n], 1}}, priority));
      }
    };
    const auto take = [&](std::size_t count) {
      for (std::size_t n = 0; n < count; ++n) {
        const auto message = queue.Take({});
        ASSERT_TRUE(message);
        taken.push_back(message->Message().buffer.Bytes().data());
      }
    };
    push(0, 150, kOrdinary);
    take(70);
    push(150, 260, kOrdinary);
    push(260, 270, kUrgent);
    take(90);
    push(270, 400, kOrdinary);
    take(100);
    // The first 70 leave 80 of the first 150. The next 90 are the 10 urgent ones, 260 to 269, and
    // those 80; the last 100 are 150 to 249. That leaves 250 to 259 and 270 to 399.
    for (std::size_t n = 250; n < 260; ++n) expected_back.push_back(&messages[n]);
    for (std::size_t n = 270; n < 400; ++n) expected_back.push_back(&messages[n]);
    // Forgets the buffers of the taken messages, so that the last check sees just the untaken
    // ones.
    host.TakeHandedBack();
    queue.Stop();
  }
  std::vector<const void*> expected_taken;
  for (std::size_t n = 0; n < 70; ++n) expected_taken.push_back(&messages[n]);
  for (std::size_t n = 260; n < 270; ++n) expected_taken.push_back(&messages[n]);
  for (std::size_t n = 70; n < 150; ++n) expected_taken.push_back(&messages[n]);
  for (std::size_t n = 150; n < 250; ++n) expected_taken.push_back(&messages[n]);
  EXPECT_EQ(taken, expected_taken);
  EXPECT_EQ(host.TakeHandedBack(), expected_back);
}

// Messages that the worker has taken out in one go count as waiting too.
TEST(MessageQueue, HandsBackWhatWaitsAtTheEndUpToTheLimit) {
  struct Case {
    int waiting;
    bool one_taken;
    std::size_t handed_back;
  };
  // With 29999 waiting, each buffer goes back; with 30000, none does. The last case pushes 30001
  // and takes one, so it reaches the limit only if the rest of the taken batch is counted.
  for (const auto& [waiting, one_taken, handed_back] :
       {Case{29999, false, 29999U}, {30000, false, 0U}, {30000, true, 0U}}) {
    FakeEventer host;
    {
      MessageQueue queue;
      for (int n = 0; n < waiting + int{one_taken}; ++n) {
        ASSERT_TRUE(queue.Push({.buffer{host, "", 0}}, kOrdinary));
      }
      if (one_taken) {
        EXPECT_TRUE(queue.Take({}));
      }
      host.TakeHandedBack();
      queue.Stop();
      EXPECT_FALSE(queue.Push({.buffer{host, "", 0}}, kUrgent));
      EXPECT_FALSE(queue.Take({}));
    }
    EXPECT_EQ(host.TakeHandedBack().size(), handed_back);
  }
}

}  // namespace
}  // namespace brask::tovak
