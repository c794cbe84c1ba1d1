#include "bench/bench.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"

namespace brask::tovak::bench {
namespace {

constexpr int kRounds = 7;

double Median(std::vector<Seconds> times) {
  std::ranges::sort(times);
  return times[times.size() / 2].count();
}

}  // namespace

Seconds Time(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::steady_clock::now() - start;
}

Result TimeAtMost(double target, std::string workload, const Trial& subject,
                  const Trial& baseline) {
  std::vector<Seconds> subject_times;
  std::vector<Seconds> baseline_times;
  for (int round = 0; round < kRounds; ++round) {
    baseline_times.push_back(baseline());
    subject_times.push_back(subject());
  }
  const double ours = Median(subject_times);
  const double bare = Median(baseline_times);
  return {std::move(workload), ours / bare, Result::Bound::kAtMost, target,
          Format("%.1f ms against %.1f ms", ours * 1000, bare * 1000)};
}

Result SpeedAtLeast(double target, std::string workload, const Trial& subject,
                    const Trial& baseline) {
  Result result = TimeAtMost(target, std::move(workload), subject, baseline);
  result.value = 1 / result.value;
  result.bound = Result::Bound::kAtLeast;
  return result;
}

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("expected " + what);
}

}  // namespace brask::tovak::bench
