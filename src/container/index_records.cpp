/*
 * Translates frame and clip records between structs and the fixed little-endian bytes of the
 * index, and makes a new frame record from the ones before it. RecordChain::Next() only drafts a
 * record from the chain's state. Append() must then take it in, or the following Next() would give
 * the same offset again. Decoding answers no value for bytes that fail its checks.
 */
#include "container/index_records.h"

#include <algorithm>

#include "base/byte_order.h"

namespace brask::tovak::ps {
namespace {

enum FrameField {
  kStream = 0,
  kMarks = 2,
  kSource = 3,
  kSizeInUnits = 4,
  kDate = 6,
  kMs = 8,
  kOffsetInUnits = 12,
  kPrevious = 16,
  kNext = 20,
  kFramesSinceKey = 24,
  kSizeTopBit = 26,
};

enum ClipField { kClipStream = 0, kClipFlags = 1, kClipZero = 2, kClipPeriod = 4 };

// The 16-bit count of 32-byte units covers bits 5 to 20 of a size, so bit 21 is kept in a byte of
// its own. A size of 2,097,184 is 65,537 units: the count keeps 1, which is 32 bytes, and the
// extra bit adds back 2,097,152.
constexpr int kTopBitOfSize = 21;

}  // namespace

std::optional<SPsFrameRecord> SPsFrameRecord::Decode(const std::uint8_t* bytes) {
  const SPsFrameRecord record{
      .offset = std::int64_t{LoadLittle<std::uint32_t>(bytes + kOffsetInUnits)} * kPacketUnit,
      .size = LoadLittle<std::uint16_t>(bytes + kSizeInUnits) * kPacketUnit +
              ((bytes[kSizeTopBit] & 1) << kTopBitOfSize),
      .time = {LoadLittle<std::uint16_t>(bytes + kDate), LoadLittle<std::uint32_t>(bytes + kMs)},
      .previous = LoadLittle<std::uint32_t>(bytes + kPrevious),
      .next = LoadLittle<std::uint32_t>(bytes + kNext),
      .frames_since_key = LoadLittle<std::uint16_t>(bytes + kFramesSinceKey),
      .traits = {bytes[kMarks], bytes[kSource]},
      .stream = bytes[kStream]};
  // Stream numbers index arrays such as tails_, so one out of range stops here.
  if (record.stream >= kPsStreamCount) return std::nullopt;
  // Record 0 cannot lie on both sides of a frame; a missing neighbour is kNoRecord, not 0.
  if (record.previous == 0 && record.next == 0) return std::nullopt;
  return record;
}

std::array<std::uint8_t, SPsFrameRecord::kSize> SPsFrameRecord::Encode() const {
  std::array<std::uint8_t, kSize> bytes;
  EncodeInto(bytes);
  return bytes;
}

void SPsFrameRecord::EncodeInto(std::span<std::uint8_t, kSize> bytes) const {
  // Some bytes belong to no field, and Encode() passes an uninitialised array, so all are cleared
  // first.
  std::ranges::fill(bytes, 0);
  bytes[kStream] = stream;
  bytes[kMarks] = traits.marks;
  bytes[kSource] = traits.source;
  StoreLittle<std::uint16_t>(&bytes[kSizeInUnits], static_cast<std::uint16_t>(size / kPacketUnit));
  StoreLittle<std::uint16_t>(&bytes[kDate], time.date);
  StoreLittle<std::uint32_t>(&bytes[kMs], time.ms);
  StoreLittle<std::uint32_t>(&bytes[kOffsetInUnits],
                             static_cast<std::uint32_t>(offset / kPacketUnit));
  StoreLittle<std::uint32_t>(&bytes[kPrevious], previous);
  StoreLittle<std::uint32_t>(&bytes[kNext], next);
  StoreLittle<std::uint16_t>(&bytes[kFramesSinceKey], frames_since_key);
  bytes[kSizeTopBit] = LowByte(size >> kTopBitOfSize);
}

std::optional<SPsClipRecord> SPsClipRecord::Decode(const std::uint8_t* bytes) {
  if (bytes[kClipStream] >= kPsStreamCount) return std::nullopt;
  // Encode() leaves these two bytes zero, so anything else is not a clip record.
  if (LoadLittle<std::uint16_t>(bytes + kClipZero) != 0) return std::nullopt;
  return SPsClipRecord{bytes[kClipStream], bytes[kClipFlags], LoadPeriod(bytes + kClipPeriod)};
}

std::array<std::uint8_t, SPsClipRecord::kSize> SPsClipRecord::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  bytes[kClipStream] = stream;
  bytes[kClipFlags] = flags;
  StorePeriod(&bytes[kClipPeriod], period);
  return bytes;
}

Period LoadPeriod(const std::uint8_t* bytes) {
  return {{LoadLittle<std::uint16_t>(bytes), LoadLittle<std::uint32_t>(bytes + 4)},
          {LoadLittle<std::uint16_t>(bytes + 2), LoadLittle<std::uint32_t>(bytes + 8)}};
}

void StorePeriod(std::uint8_t* bytes, Period period) {
  StoreLittle<std::uint16_t>(bytes, period.first.date);
  StoreLittle<std::uint16_t>(bytes + 2, period.last.date);
  StoreLittle<std::uint32_t>(bytes + 4, period.first.ms);
  StoreLittle<std::uint32_t>(bytes + 8, period.last.ms);
}

SPsFrameRecord RecordChain::Next(const PacketHeader& header, std::uint32_t size, Stamp time) const {
  SPsFrameRecord record{.offset = data_size_,
                        .size = size,
                        .time = time,
                        .traits = header.Traits(),
                        .stream = header.Stream()};
  // For a stream without frames this holds kNoRecord, so its first record has no predecessor.
  const StreamTail& tail = tails_[record.stream];
  record.previous = tail.number;
  // A frame that stands alone keeps the default 0. The frames after it in the same stream get 1,
  // 2, 3, even with other streams in between.
  if (!StandsAlone(record.traits.Kind())) {
    record.frames_since_key = static_cast<std::uint16_t>(tail.frames_since_key + 1);
  }
  return record;
}

void RecordChain::Append(const SPsFrameRecord& record) {
  // The count before the increment is this record's number, which the stream's next record will
  // name as its previous.
  tails_[record.stream] = {count_++, record.frames_since_key};
  last_packet_size_ = record.size;
  // Taken from the record, not added up: one at offset 4096 with size 1024 leaves 5120, whatever
  // came before.
  data_size_ = record.offset + record.size;
}

}  // namespace brask::tovak::ps
