#include "storage/retention_rules.h"

#include <algorithm>

namespace brask::tovak {

void RetentionRules::RemoveSource(std::uint32_t id) {
  const std::uint32_t system = SystemOf(id);
  const auto in_system = [system](const auto& entry) { return entry.first.System() == system; };
  sources_.erase(system);
  std::erase_if(by_input_, in_system);
  std::erase_if(input_of_, in_system);
}

WallSeconds RetentionRules::KeptUntil(const Recording& recording) const {
  const StreamId stream = recording.stream;
  int days = GetAtLeastDays();
  if (days == 0 && !stream.IsEncoder()) {
    if (!sources_.contains(stream.System())) return WallSeconds::max();  // Its rule may yet arrive.
    days = GetStreamAtLeastDays(stream);
  }
  return days > 0 ? recording.LatestEnd() + DaysAsSeconds(days) : WallSeconds::min();
}

bool RetentionRules::HasExpired(const Recording& recording, WallSeconds now) const {
  const RetentionDays days = global_ < 0 ? global_ : lookup_expiration(recording.stream);
  return days < 0 && recording.LatestEnd() + DaysAsSeconds(-days) < now;
}

std::chrono::seconds RetentionRules::ShortestExpiry() const {
  int shortest = 0;
  for (const auto& [input, days] : by_input_) {
    if (days < 0 && (shortest == 0 || -days < shortest)) shortest = -days;
  }
  return DaysAsSeconds(shortest != 0 ? shortest : std::max(-global_, 0));
}

int RetentionRules::GetAtLeastDays() const { return std::max(global_, 0); }

int RetentionRules::GetStreamAtLeastDays(StreamId stream) const {
  return std::max(lookup_expiration(stream), 0);
}

RetentionDays RetentionRules::lookup_expiration(StreamId stream) const {
  if (stream.IsEncoder()) return 0;
  const auto bound = input_of_.find(KeyOf(stream));
  const auto rule = by_input_.find(bound != input_of_.end() ? bound->second : KeyOf(stream));
  return rule != by_input_.end() ? rule->second : 0;
}

}  // namespace brask::tovak
