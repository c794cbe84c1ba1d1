#include "storage/sweeper.h"

#include <utility>

#include "host/log.h"
#include "storage/cleanup.h"

namespace brask::tovak {

bool Sweeper::start(SweepInput input) {
  if (thread_.joinable() && !finished_) {
    Log(LogLevel::kTrace, "Sweeper - still running...");
    return false;
  }
  stop();
  stop_ = false;
  finished_ = false;
  thread_ = std::thread(&Sweeper::run, this, std::move(input));
  return true;
}

void Sweeper::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void Sweeper::run(const SweepInput& input) {
  LogExceptions("Sweeper", [&] {
    do_sweep(input, stop_, clock_, eventer_);
    do_cleanup(input.volumes, input.being_written, stop_, cleanup_removes_, clock_);
  });
  finished_ = true;
}

}  // namespace brask::tovak
