#pragma once

#include <atomic>
#include <thread>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "storage/sweep.h"

namespace brask::tovak {

// The thread that runs a retention sweep and then a clean-up. Started and stopped by the worker.
class Sweeper {
 public:
  // `cleanup_removes` is read when a clean-up begins.
  Sweeper(ICoreEventer& eventer, const Clock& clock, const std::atomic<bool>& cleanup_removes)
      : eventer_(eventer), clock_(clock), cleanup_removes_(cleanup_removes) {}
  ~Sweeper() { stop(); }

  // False while the last sweep still runs.
  bool start(SweepInput input);
  // Returns when the thread has ended, which it does after the file at hand.
  void stop();

 private:
  void run(const SweepInput& input);

  ICoreEventer& eventer_;
  const Clock& clock_;
  const std::atomic<bool>& cleanup_removes_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> finished_ = false;
  std::thread thread_;
};

}  // namespace brask::tovak
