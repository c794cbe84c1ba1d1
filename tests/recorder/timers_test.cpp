#include <gmock/gmock.h>

#include <climits>
#include <condition_variable>
#include <mutex>

#include "recorder/worker_timers.h"
#include "support/fake_eventer.h"
#include "support/files.h"
#include "support/log_capture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// Holds each sweep at its first line until it is let go, and counts the sweeps that began. The
// sweeper thread knows nothing of the injected clock, so a real one bounds each wait for it.
class SweepGate {
 public:
  explicit SweepGate(LogCapture& log) : log_(log) {
    log_.on_line = [this](const std::string& line) {
      if (line.ends_with("nothing to do.")) Pass();
    };
  }
  ~SweepGate() { log_.on_line = nullptr; }

  // Lets the first `sweeps` sweeps go on.
  void Let(int sweeps) {
    const std::lock_guard lock(mutex_);
    let_ = sweeps;
    changed_.notify_all();
  }

  // Answers whether that many sweeps have begun.
  bool WaitFor(int sweeps) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return begun_ >= sweeps; });
  }

 private:
  void Pass() {
    std::unique_lock lock(mutex_);
    const int number = ++begun_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return number <= let_; });
  }

  LogCapture& log_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int begun_ = 0;
  int let_ = 0;
};

class Timers : public testing::Test {
 protected:
  ~Timers() override {
    gate.Let(INT_MAX);
    file_system.StopSweeper();
  }

  // Moves the clock on and runs what is due. Answers whether a sweep was refused meanwhile.
  bool After(std::chrono::seconds step) {
    log.Take();
    host.clock.Advance(step);
    timers.RunDue(host.clock.Steady());
    return std::ranges::count(log.Take(), "0 Sweeper - still running...") != 0;
  }

  TempWorkingDir scratch;
  LogCapture log;
  SweepGate gate{log};
  FakeEventer host;
  CFileSystem file_system{host, host.clock};
  RecorderServices services{host, host.clock, file_system};
  StreamList streams{services};
  WorkerTimers timers{services, streams};
};

// Every sweep is held, so that each attempt while one runs is refused. An attempt that starts
// one too early would be refused by the one before it, or would move the refusals that follow.
TEST_F(Timers, SweepFiveMinutesAfterTheStartThenHourlyAndFiveMinutesAfterARefusal) {
  EXPECT_FALSE(After(299s));
  EXPECT_FALSE(After(1s));
  ASSERT_TRUE(gate.WaitFor(1));

  EXPECT_FALSE(After(3599s));
  EXPECT_TRUE(After(1s));
  EXPECT_FALSE(After(299s));
  EXPECT_TRUE(After(1s));

  gate.Let(1);
  file_system.StopSweeper();
  EXPECT_FALSE(After(299s));
  EXPECT_FALSE(After(1s));
  ASSERT_TRUE(gate.WaitFor(2));
  EXPECT_FALSE(After(3599s));
  EXPECT_TRUE(After(1s));
}

}  // namespace
}  // namespace brask::tovak
