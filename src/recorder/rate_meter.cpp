#include "recorder/rate_meter.h"

#include <numeric>

namespace brask::tovak {

void CRateMeter::AddSample(std::int64_t bytes, SteadyTime now) {
  last_time_ = now;
  if (samples_.empty() || (window_.count() != 0 && now >= samples_.back().start + window_)) {
    samples_.push_back({now, 0});
  }
  samples_.back().bytes += bytes;
  if (sample_limit_ != 0 && samples_.size() > sample_limit_) samples_.erase(samples_.begin());
}

std::optional<CRateMeter::Totals> CRateMeter::GetTotals(Reset reset) {
  if (samples_.empty()) return std::nullopt;
  Totals totals;
  for (std::size_t n = 0; n < samples_.size(); ++n) {
    totals.bytes += static_cast<double>(samples_[n].bytes);
    totals.covered_ms += MillisecondsOf(n);
  }
  if (reset == Reset::kYes) samples_.clear();
  return totals;
}

std::optional<double> CRateMeter::GetRate(std::vector<double>& rates, Reset reset) {
  if (samples_.empty()) return std::nullopt;
  for (std::size_t n = 0; n < samples_.size(); ++n) {
    const std::int64_t whole_megabits = samples_[n].bytes / kBytesPerMegabit;
    const double seconds = MillisecondsOf(n) / 1000;
    rates.push_back(seconds > 0 ? static_cast<double>(whole_megabits) / seconds : 0);
  }
  if (reset == Reset::kYes) samples_.clear();
  return std::accumulate(rates.begin(), rates.end(), 0.0) / static_cast<double>(rates.size());
}

double CRateMeter::MillisecondsOf(std::size_t sample) const {
  const SteadyTime end = sample + 1 < samples_.size() ? samples_[sample + 1].start : last_time_;
  return static_cast<double>((end - samples_[sample].start) / std::chrono::milliseconds{1});
}

}  // namespace brask::tovak
