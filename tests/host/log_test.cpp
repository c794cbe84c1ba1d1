/*
 * Checks what the host is told when code logs: which levels pass, where long lines are cut, what
 * the records hold and how exceptions turn into lines. Two of the tests read finished lines from a
 * LogCapture; the third installs a callback of its own, which stores what it gets in the shared
 * posts for checks once the callback is off again.
 */
#include "host/log.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <span>

#include "host/callback.h"
#include "support/log_capture.h"

namespace brask::tovak {
namespace {

using testing::ElementsAre;

TEST(Log, PostsFromTheThresholdUpAndCutsLongLines) {
  LogCapture log(LogLevel::kWarning);
  Log(LogLevel::kInfo, "dropped");
  Log(LogLevel::kWarning, "kept %d", 7);
  Log(LogLevel::kWarning, "%s", "");
  Log(LogLevel::kError, "%s", std::string(2047, 'a').c_str());
  Log(LogLevel::kError, "%s", std::string(3000, 'b').c_str());
  // A captured line is the number of its level, a space and the text. The empty line posts
  // nothing, 2047 characters pass whole, and 3000 come out as 2047 with a closing zero that counts
  // in the length.
  EXPECT_THAT(log.Take(), ElementsAre("50 kept 7", "75 " + std::string(2047, 'a'),
                                      "75 " + std::string(2047, 'b') + '\0'));
}

struct Post {
  SHostEventRecord record;
  std::string text;
};
std::vector<Post> posts;

std::int32_t KeepPost(SHostEventRecord* record, std::uint32_t /*reserved*/) {
  posts.push_back({*record, {static_cast<const char*>(record->data), record->length}});
  // This answers the query that comes ahead of the line; kInfo lets the kError line follow.
  return static_cast<std::int32_t>(LogLevel::kInfo);
}

bool IsZero(std::span<const std::uint8_t> bytes) {
  return std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; });
}

TEST(Log, AsksWithABareQueryAndPostsTheLevelInThePayload) {
  SetHostCallback(&KeepPost);
  Log(LogLevel::kError, "line");
  SetHostCallback(nullptr);
  ASSERT_EQ(posts.size(), 2U);
  for (const auto& [record, text] : posts) {
    EXPECT_THAT(
        (std::array{record.size, record.version, record.source, record.target, record.category}),
        ElementsAre(sizeof(SHostEventRecord), 1, 0x00050000, 0, 64));
  }
  const SHostEventRecord& query = posts[0].record;
  EXPECT_EQ(query.type, 0x01000001U);
  EXPECT_EQ(query.length, 0U);
  EXPECT_EQ(query.data, nullptr);
  EXPECT_TRUE(IsZero(query.payload.bytes));

  const SHostEventRecord& line = posts[1].record;
  EXPECT_EQ(line.type, 0x01000002U);
  EXPECT_EQ(posts[1].text, "line");
  EXPECT_THAT((std::array{line.payload.log.size, line.payload.log.version}), ElementsAre(152, 1));
  EXPECT_EQ(line.payload.log.level, 75);
  EXPECT_TRUE(IsZero(std::span(line.payload.bytes).subspan(sizeof(SLogInfo))));
}

TEST(LogExceptions, LetsNothingOut) {
  LogCapture log;
  EXPECT_FALSE(LogExceptions("Work", [] { throw std::runtime_error("broken"); }));
  EXPECT_FALSE(LogExceptions("Work", [] { throw "text"; }));
  EXPECT_THAT(log.Take(),
              ElementsAre("75 Work failed - broken", "75 Work failed - unknown exception"));
}

}  // namespace
}  // namespace brask::tovak
