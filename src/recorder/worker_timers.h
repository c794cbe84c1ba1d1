#pragma once

#include <chrono>

#include "recorder/services.h"
#include "recorder/stream_list.h"

namespace brask::tovak {

// The worker's periodic work, timed from construction. A piece of work that throws is logged, does
// not hold up the others, and is not tried again before its time.
class WorkerTimers {
 public:
  WorkerTimers(RecorderServices& services, StreamList& streams);

  // Does nothing more once the module is stopping. Answers whether any work was due, and so whether
  // time may have passed.
  bool RunDue(SteadyTime now);

 private:
  void EverySecond();
  void EveryMinute(std::chrono::nanoseconds elapsed);
  void StartSweep();

  RecorderServices& services_;
  StreamList& streams_;
  SteadyTime second_mark_;
  SteadyTime minute_mark_;
  SteadyTime next_sweep_;
};

}  // namespace brask::tovak
