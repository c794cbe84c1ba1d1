/*
 * Times a subject against a baseline and turns the two times into a ratio with a bound to meet.
 * RunInTurn calls both trials in alternation and keeps a median for each side and clock.
 * TimeAtMost builds on it with wall time alone, and the SpeedAtLeast that takes trials inverts its
 * ratio, while the other SpeedAtLeast works on times that are already measured. Whether a bound is
 * met is left to the caller.
 */
#include "bench/bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <stdexcept>

#include "base/text.h"

namespace brask::tovak::bench {
namespace {

// Odd, so that the median is a time that was really measured: of seven sorted times, the one at
// index 3.
constexpr int kRounds = 7;

Seconds Median(std::vector<Seconds> times) {
  std::ranges::sort(times);
  return times[times.size() / 2];
}

Seconds CpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Milliseconds(Seconds subject, Seconds baseline) {
  return Format("%.1f ms against %.1f ms", subject.count() * 1000, baseline.count() * 1000);
}

}  // namespace

Seconds Time(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

Times TimeBoth(const std::function<void()>& work) {
  const Seconds cpu = CpuTime();
  const Seconds wall = Time(work);
  return {wall, CpuTime() - cpu};
}

Medians RunInTurn(const TimedTrial& subject, const TimedTrial& baseline) {
  std::vector<Times> subject_times;
  std::vector<Times> baseline_times;
  for (int round = 0; round < kRounds; ++round) {
    // Taking turns lets a slow spell of the machine fall on both sides instead of on one.
    baseline_times.push_back(baseline());
    subject_times.push_back(subject());
  }
  const auto median = [](const std::vector<Times>& times) {
    std::vector<Seconds> wall;
    std::vector<Seconds> cpu;
    for (const Times& trial : times) {
      wall.push_back(trial.wall);
      cpu.push_back(trial.cpu);
    }
    return Times{Median(std::move(wall)), Median(std::move(cpu))};
  };
  return {median(subject_times), median(baseline_times)};
}

Result TimeAtMost(double target, std::string workload, const Trial& subject,
                  const Trial& baseline) {
  // The CPU time stays zero here, so only the wall medians below mean anything.
  const auto by_wall = [](const Trial& trial) { return [trial] { return Times{trial(), {}}; }; };
  const Medians medians = RunInTurn(by_wall(subject), by_wall(baseline));
  const Seconds ours = medians.subject.wall;
  const Seconds bare = medians.baseline.wall;
  return {std::move(workload), ours / bare, Result::Bound::kAtMost, target,
          Milliseconds(ours, bare)};
}

Result SpeedAtLeast(double target, std::string workload, const Trial& subject,
                    const Trial& baseline) {
  Result result = TimeAtMost(target, std::move(workload), subject, baseline);
  // Speed is the inverse of time: 50 ms against 40 ms is 1.25 as a time and 0.8 as a speed.
  result.value = 1 / result.value;
  result.bound = Result::Bound::kAtLeast;
  return result;
}

Result SpeedAtLeast(double target, std::string workload, Seconds subject, Seconds baseline) {
  return {std::move(workload), baseline / subject, Result::Bound::kAtLeast, target,
          Milliseconds(subject, baseline)};
}

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("expected " + what);
}

}  // namespace brask::tovak::bench
