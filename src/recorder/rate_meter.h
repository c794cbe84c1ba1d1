#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/time.h"

namespace brask::tovak {

// Rates are in megabits of 1048576 bits.
inline constexpr std::int64_t kBytesPerMegabit = 1048576 / 8;

// Counts bytes in samples of a given length.
class CRateMeter {
 public:
  enum class Reset { kNo, kYes };

  struct Totals {
    double bytes = 0;
    double covered_ms = 0;
  };

  // A window of 0 puts all bytes into one sample; a limit of 0 keeps every sample.
  CRateMeter() = default;
  CRateMeter(std::chrono::seconds window, std::size_t sample_limit)
      : window_(window), sample_limit_(sample_limit) {}

  void AddSample(std::int64_t bytes, SteadyTime now);

  // Both answer nothing when there are no samples.
  [[nodiscard]] std::optional<Totals> GetTotals(Reset reset);
  // Appends each sample's rate, in Mbit/s, to `rates` and answers the average of that list.
  [[nodiscard]] std::optional<double> GetRate(std::vector<double>& rates, Reset reset);

 private:
  struct Sample {
    SteadyTime start;
    std::int64_t bytes;
  };

  double MillisecondsOf(std::size_t sample) const;

  std::chrono::seconds window_{0};
  std::size_t sample_limit_ = 0;
  std::vector<Sample> samples_;  // Oldest first.
  SteadyTime last_time_;
};

}  // namespace brask::tovak
