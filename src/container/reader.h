#pragma once

#include <array>
#include <bit>
#include <optional>

#include "container/block_reader.h"
#include "container/recording.h"

namespace brask::tovak::ps {

// Stream indexes as bits. Those that name no stream are left out.
class StreamMask {
 public:
  explicit StreamMask(std::span<const std::uint16_t> streams) {
    for (const std::uint16_t stream : streams) bits_ |= stream < kPsStreamCount ? 1U << stream : 0;
  }

  [[nodiscard]] bool Has(std::uint8_t stream) const { return (bits_ >> stream & 1) != 0; }
  bool operator==(const StreamMask&) const = default;

  // Adds up `value(stream)` over the streams.
  [[nodiscard]] std::uint32_t Sum(auto value) const {
    std::uint32_t sum = 0;
    for (auto rest = bits_; rest != 0; rest &= rest - 1) sum += value(std::countr_zero(rest));
    return sum;
  }

 private:
  std::uint32_t bits_ = 0;
};

// Finds the records of a recording that does not change meanwhile. It moves on from where it was
// last, for each stream and for the sets, so reading in order costs one step a frame.
class Reader {
 public:
  explicit Reader(const Recording& recording);

  [[nodiscard]] PsResult Find(std::uint32_t number, SPsFrameRecord& record);
  [[nodiscard]] PsResult FindInStream(std::uint16_t stream, std::uint32_t ordinal,
                                      SPsFrameRecord& record);
  [[nodiscard]] PsResult FindInSet(StreamMask set, std::uint32_t ordinal, SPsFrameRecord& record);
  [[nodiscard]] PsResult FindClip(std::uint32_t number, SPsClipRecord& clip);

  // The frames up to and including the one that FindInSet found last.
  [[nodiscard]] std::uint32_t Passed(std::uint8_t stream) const { return passed_[stream]; }
  [[nodiscard]] std::uint32_t Passed(StreamMask set) const;

 private:
  struct StreamPlace {
    std::uint32_t ordinal = 0;
    std::uint32_t number = 0;
  };

  PsResult StepInSet(StreamMask set, std::uint32_t ordinal, SPsFrameRecord& record);
  PsResult FindLinked(std::uint16_t stream, std::uint32_t number, SPsFrameRecord& record);

  const Recording& recording_;
  BlockReader blocks_;
  std::array<StreamPlace, kPsStreamCount> places_;
  std::array<std::uint32_t, kPsStreamCount> passed_{};
  std::uint32_t passed_in_all_ = 0;
  // What FindInSet found last, since a reader that has described a frame asks for it again to
  // read its packet.
  struct SetFind {
    StreamMask set;
    std::uint32_t ordinal;
    SPsFrameRecord record;
  };
  std::optional<SetFind> last_in_set_;
};

}  // namespace brask::tovak::ps
