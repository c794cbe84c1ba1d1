#pragma once

// Every figure is a ratio to a baseline that is measured in the same run, so that it says
// something about the code rather than about the machine.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brask::tovak::bench {

using Seconds = std::chrono::duration<double>;

struct Result {
  enum class Bound { kAtLeast, kAtMost };

  std::string workload;
  double value;
  Bound bound;
  double target;
  std::string detail;
};

// A group of workloads. It runs in an empty working directory, which is `scratch`.
using Suite = std::vector<Result> (*)(const std::filesystem::path& scratch);

// Runs a workload once and answers how long its timed part took.
using Trial = std::function<Seconds()>;

Seconds Time(const std::function<void()>& work);

struct Times {
  Seconds wall;
  Seconds cpu;  // User and system time of every thread in the process, the module's too.
};

// Like a Trial, but by both clocks.
using TimedTrial = std::function<Times()>;

Times TimeBoth(const std::function<void()>& work);

// The median times, taken apart for each clock, of the two trials run in turn several times.
struct Medians {
  Times subject;
  Times baseline;
};

Medians RunInTurn(const TimedTrial& subject, const TimedTrial& baseline);

// The subject must reach `target` times the speed of the baseline, given their times:
Result SpeedAtLeast(double target, std::string workload, Seconds subject, Seconds baseline);

// Both run the two trials in turn, several times, and compare their median times.
// The subject must reach `target` times the speed of the baseline:
Result SpeedAtLeast(double target, std::string workload, const Trial& subject,
                    const Trial& baseline);
// The subject may take `target` times as long as the baseline:
Result TimeAtMost(double target, std::string workload, const Trial& subject, const Trial& baseline);

// Throws when a workload did not do its work, which would make its time meaningless.
void Require(bool condition, const std::string& what);

}  // namespace brask::tovak::bench
