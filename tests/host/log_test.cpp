#include "host/log.h"

#include <gmock/gmock.h>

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
  EXPECT_THAT(log.Take(), ElementsAre("50 kept 7", "75 " + std::string(2047, 'a'),
                                      "75 " + std::string(2047, 'b') + '\0'));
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
