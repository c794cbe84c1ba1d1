#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>

#include "base/ids.h"
#include "storage/recording.h"

namespace brask::tovak {

// Positive: keep at least so many days. Negative: expire after them. 0: no rule.
using RetentionDays = int;

// In 64 bits, so that no count of days wraps.
constexpr std::chrono::seconds DaysAsSeconds(RetentionDays days) {
  return days * std::chrono::seconds{std::chrono::days{1}};
}

// How long recordings are kept, bookmarks apart. Keep-at-least rules bind only the making of room,
// and expire-after rules only the sweep; in each a global rule displaces those of the cameras.
class RetentionRules {
 public:
  [[nodiscard]] RetentionDays Global() const { return global_; }
  void SetGlobal(RetentionDays days) { global_ = days; }

  void Set(InputKey input, RetentionDays days) { by_input_[input] = days; }
  void Bind(StreamId stream, InputKey input) { input_of_[KeyOf(stream)] = input; }
  // Each takes the "ID" of a "Devices" element. Declares the rules of a system complete.
  void AddSource(std::uint32_t id) { sources_.insert(SystemOf(id)); }
  // Forgets all about a system.
  void RemoveSource(std::uint32_t id);

  // The last moment at which `recording` must not be deleted to make room.
  [[nodiscard]] WallSeconds KeptUntil(const Recording& recording) const;

  [[nodiscard]] bool HasExpired(const Recording& recording, WallSeconds now) const;
  // The age from which the sweep looks at recordings: the shortest period of a camera, else the
  // global one. Zero when nothing expires.
  [[nodiscard]] std::chrono::seconds ShortestExpiry() const;

 private:
  // Keys and stream ids leave out the bits of an "ID" beside the system's.
  static std::uint32_t SystemOf(std::uint32_t id) { return DeviceKey(0, id, 0).System(); }
  static InputKey KeyOf(StreamId stream) {
    return InputKey::Video(DeviceKey::Of(stream), stream.LowByte());
  }
  // Each answers 0 unless the rule is one to keep at least so many days.
  int GetAtLeastDays() const;
  int GetStreamAtLeastDays(StreamId stream) const;
  RetentionDays lookup_expiration(StreamId stream) const;

  RetentionDays global_ = 0;
  std::set<std::uint32_t> sources_;
  std::map<InputKey, RetentionDays> by_input_;
  std::map<InputKey, InputKey> input_of_;  // By the key that a stream's id looks like.
};

}  // namespace brask::tovak
