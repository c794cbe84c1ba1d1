#include "recorder/worker_timers.h"

#include "host/log.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

constexpr auto kSweepPeriod = 1h;
// Before the first sweep, and after one that could not start.
constexpr auto kSweepDelay = 300s;

}  // namespace

WorkerTimers::WorkerTimers(RecorderServices& services, StreamList& streams)
    : services_(services),
      streams_(streams),
      second_mark_(services.clock.Steady()),
      minute_mark_(second_mark_),
      next_sweep_(second_mark_ + kSweepDelay) {}

bool WorkerTimers::RunDue(SteadyTime now) {
  bool worked = false;
  const auto is_due = [&](SteadyTime time) {
    const bool due = now >= time && !services_.eventer.IsStopping();
    worked |= due;
    return due;
  };
  if (is_due(second_mark_ + 1s)) EverySecond();
  if (is_due(minute_mark_ + 1min)) EveryMinute(now - minute_mark_);
  if (is_due(next_sweep_)) StartSweep();
  return worked;
}

void WorkerTimers::EverySecond() {
  second_mark_ = services_.clock.Steady();
  for (CRecordStream& stream : streams_) {
    LogExceptions("Stream check", [&] {
      stream.CheckStall(second_mark_);
      stream.RollIfOld();
    });
  }
}

void WorkerTimers::EveryMinute(std::chrono::nanoseconds elapsed) {
  minute_mark_ = services_.clock.Steady();
  LogExceptions("Statistics", [&] {
    services_.file_system.SetRecordingMbps(streams_.GetRecordingMbps(elapsed));
    services_.stats.EndMinute(streams_.Gauges());
  });
  LogExceptions("Storage status", [this] { services_.file_system.ReportStorageStatus(); });
}

void WorkerTimers::StartSweep() {
  const SteadyTime now = services_.clock.Steady();
  next_sweep_ = now + kSweepDelay;
  LogExceptions("Starting the sweeper", [&] {
    if (services_.file_system.StartSweeper(services_.reservations)) {
      next_sweep_ = now + kSweepPeriod;
    }
  });
}

}  // namespace brask::tovak
