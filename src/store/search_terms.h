#pragma once

// What a search asks of each recording.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "base/ids.h"
#include "base/time.h"

namespace brask::tovak {

// From `start` up to `end`, which is not included.
struct TimeWindow {
  [[nodiscard]] bool Contains(WallSeconds time) const { return start <= time && time < end; }

  WallSeconds start;
  WallSeconds end;
};

struct SearchPeriod : TimeWindow {
  // Whether a video search takes one key frame per `resolution` rather than every frame.
  [[nodiscard]] bool IsSampled() const {
    return resolution.count() != 0 && resolution < end - start;
  }

  std::chrono::seconds resolution{0};
};

// The interval of a sampled period that yielded the latest frame. All recordings of a search share
// one.
using SamplingSlot = std::optional<std::int64_t>;

// Masks and queues tell inputs apart by their low five bits.
inline constexpr unsigned kSearchInputs = 32;

struct InputMasks {
  void Add(bool is_audio, unsigned input) { (is_audio ? audio : video) |= Bit(input); }
  [[nodiscard]] bool Has(bool is_audio, unsigned input) const {
    return ((is_audio ? audio : video) & Bit(input)) != 0;
  }
  [[nodiscard]] bool Empty() const { return (video | audio) == 0; }
  static std::uint32_t Bit(unsigned input) { return 1U << input % kSearchInputs; }

  std::uint32_t video = 0;
  std::uint32_t audio = 0;
};

// The times at which single frames are wanted, ascending.
using RequestQueue = std::deque<WallSeconds>;
// By input; null where there are none.
using RequestQueues = std::array<RequestQueue*, kSearchInputs>;

}  // namespace brask::tovak
