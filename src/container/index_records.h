#pragma once

// What the index holds after its table: a record for each frame, then one for each clip.

#include <array>
#include <optional>
#include <span>

#include "container/packet.h"

namespace brask::tovak::ps {

inline constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;

struct SPsFrameRecord {
  static constexpr std::size_t kSize = 32;
  static constexpr std::int64_t kMaxOffset = std::int64_t{0xFFFFFFFF} * kPacketUnit;

  // No value for bytes that cannot be a record, such as the zeros of a preallocated index.
  [[nodiscard]] static std::optional<SPsFrameRecord> Decode(const std::uint8_t* bytes);
  [[nodiscard]] std::array<std::uint8_t, kSize> Encode() const;
  void EncodeInto(std::span<std::uint8_t, kSize> bytes) const;

  std::int64_t offset = 0;  // from the data start
  std::uint32_t size = 0;
  Stamp time;
  std::uint32_t previous = kNoRecord;  // both within the stream
  std::uint32_t next = kNoRecord;
  std::uint16_t frames_since_key = 0;
  FrameTraits traits;
  std::uint8_t stream = 0;
};

struct SPsClipRecord {
  static constexpr std::size_t kSize = 16;

  [[nodiscard]] static std::optional<SPsClipRecord> Decode(const std::uint8_t* bytes);
  [[nodiscard]] std::array<std::uint8_t, kSize> Encode() const;

  std::uint8_t stream = 0;
  std::uint8_t flags = 0;
  Period period;
};

// Header, stream table and clips all store a period as two dates and then two times.
[[nodiscard]] Period LoadPeriod(const std::uint8_t* bytes);
void StorePeriod(std::uint8_t* bytes, Period period);

// The end of a row of frame records: all it takes to make the next one.
class RecordChain {
 public:
  [[nodiscard]] std::uint32_t Count() const { return count_; }
  [[nodiscard]] std::int64_t DataSize() const { return data_size_; }
  [[nodiscard]] std::uint32_t LastPacketSize() const { return last_packet_size_; }
  [[nodiscard]] std::uint32_t LastOf(std::uint8_t stream) const { return tails_[stream].number; }

  [[nodiscard]] SPsFrameRecord Next(const PacketHeader& header, std::uint32_t size,
                                    Stamp time) const;
  void Append(const SPsFrameRecord& record);

 private:
  struct StreamTail {
    std::uint32_t number = kNoRecord;
    std::uint16_t frames_since_key = 0;
  };

  std::uint32_t count_ = 0;
  std::uint32_t last_packet_size_ = kNoPreviousPacket;
  std::int64_t data_size_ = 0;
  std::array<StreamTail, kPsStreamCount> tails_;
};

}  // namespace brask::tovak::ps
