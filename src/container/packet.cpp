/*
 * Lays out and reads the 32-byte packet headers, which have the form of MPEG PES headers with
 * further fields in the extension. BuildPacket() makes a header from a frame, while AdoptPacket()
 * and WrapPacket() copy one from existing bytes. The Packet they answer points at the header and
 * at the caller's data, so both must outlive it. A built packet only counts the encoded size of
 * its extra data; EncodeExtra() produces the bytes separately.
 */
#include "container/packet.h"

#include <algorithm>

#include "base/byte_order.h"

namespace brask::tovak::ps {
namespace {

enum HeaderField {
  kStreamId = 3,
  kPesLength = 4,
  kPesFlags = 6,
  kPesHeaderLength = 8,
  kPts = 9,
  kDts = 14,
  kExtensionFlags = 19,
  kExtensionLength = 20,
  kPreviousSize = 21,
  kSize = 24,
  kMarks = 27,
  kSource = 28,
  kPadding = 29,
  kDate = 30,
};

constexpr std::uint64_t kTicksPerMs = 90;
constexpr std::uint64_t kTickRange = std::uint64_t{1} << 33;
// Header bytes 21 to 31, so 11. SetLengths() adds the extra data to it, and DecodeExtra()
// subtracts it again.
constexpr std::size_t kFixedExtensionSize = kPsPacketHeaderSize - kPreviousSize;

// Spreads 22 bits over three bytes, with a fixed set bit in each of the first two so that neither
// is ever 0. A size of 5000 becomes 80 2B 88, from which LoadSize() adds up 4096 + 768 + 136.
// Higher bits are lost.
void StoreSize(std::uint8_t* code, std::uint32_t size) {
  code[0] = LowByte(0x80 | size >> 15);
  code[1] = LowByte((size >> 11 & 15) << 4 | 0x08 | (size >> 8 & 7));
  code[2] = LowByte(size);
}

std::uint32_t LoadSize(const std::uint8_t* code) {
  return (code[0] & 0x7F) << 15 | (code[1] >> 4) << 11 | (code[1] & 7) << 8 | code[2];
}

// Splits 33 bits of 90 kHz ticks into groups of 3, 15 and 15, each followed by a set marker bit.
// 1000 ms are 90,000 ticks and become 31 00 05 BF 21. Ticks beyond 33 bits are cut off, which is
// the wrap that KeptTime() works out.
void StoreTimestamp(std::uint8_t* field, std::uint64_t ms) {
  const std::uint64_t ticks = ms * kTicksPerMs;
  field[0] = LowByte(0x31 | (ticks >> 30 & 7) << 1);
  field[1] = LowByte(ticks >> 22);
  field[2] = LowByte(ticks >> 14 | 1);
  field[3] = LowByte(ticks >> 7);
  field[4] = LowByte(ticks << 1 | 1);
}

std::uint32_t LoadTimestamp(const std::uint8_t* field) {
  const std::uint64_t low = field[1] << 22 | (field[2] >> 1) << 15 | field[3] << 7 | field[4] >> 1;
  return static_cast<std::uint32_t>((std::uint64_t{field[0] >> 1 & 7U} << 30 | low) / kTicksPerMs);
}

void SetOrigin(PacketHeader& header, PacketOrigin origin) {
  header.bytes[kStreamId] = origin.stream_id;
  // TimeOfAnyForm() looks at the highest of the fixed bits to recognise this form. Input 3 with
  // context 1 gives 0xD3.
  header.bytes[kSource] = LowByte(0xC0 | (origin.context & 3) << 4 | (origin.input & 15));
}

void SetLengths(Packet& packet) {
  auto& bytes = packet.header->bytes;
  const auto size = static_cast<std::uint32_t>(packet.Size());
  const std::size_t extra = EncodedExtraSize(packet.extra.size());
  StoreBig16(&bytes[kPesLength], size - kPesFlags);  // wraps: readers go by the size code
  // Counts the header bytes after this one, so 23 plus the encoded extra data. The padding is not
  // part of it.
  bytes[kPesHeaderLength] = LowByte(kPsPacketHeaderSize - kPts + extra);
  bytes[kExtensionLength] = LowByte(0x80 | (kFixedExtensionSize + extra));
  StoreSize(&bytes[kSize], size);
  bytes[kPadding] = LowByte(0xC0 | packet.padding);
}

// The time as the header keeps it, without reading it back: its clock wraps after 33 bits of ticks.
Stamp KeptTime(Stamp time) {
  // Up to 95,443,717 ms nothing changes, so a time within a day of 86,400,000 ms is kept whole.
  // 95,443,718 would become 0.
  return {time.date, static_cast<std::uint32_t>(time.ms * kTicksPerMs % kTickRange / kTicksPerMs)};
}

void SetTimes(PacketHeader& header, Stamp time, std::uint16_t pts_offset_ms) {
  // Only this field moves by the offset. Time() goes by the other one and the date.
  StoreTimestamp(&header.bytes[kPts], std::uint64_t{time.ms} + pts_offset_ms);
  StoreTimestamp(&header.bytes[kDts], time.ms);
  StoreLittle<std::uint16_t>(&header.bytes[kDate], time.date);
}

}  // namespace

PacketHeader PacketHeader::Of(std::span<const std::uint8_t> packet) {
  PacketHeader header;
  std::copy_n(packet.begin(), header.bytes.size(), header.bytes.begin());
  return header;
}

bool PacketHeader::HasStartCode() const {
  return std::equal(kStartCode.begin(), kStartCode.end(), bytes.begin());
}

std::uint8_t PacketHeader::Stream() const {
  const std::uint8_t id = bytes[kStreamId];
  // Video streams count from 0, the others from kPsFirstAudioStream. The result is not compared
  // with kPsStreamCount here.
  return LowByte((IsVideoId(id) ? 0 : kPsFirstAudioStream) + (id & 15));
}

FrameTraits PacketHeader::Traits() const { return {bytes[kMarks], bytes[kSource]}; }

std::uint32_t PacketHeader::Size() const { return LoadSize(&bytes[kSize]); }

std::uint32_t PacketHeader::Padding() const {
  // SetLengths() writes 110 as the top three bits; any other pattern counts as no padding.
  return (bytes[kPadding] & 0xE0) == 0xC0 ? bytes[kPadding] & 31 : 0;
}

Stamp PacketHeader::Time() const {
  return {LoadLittle<std::uint16_t>(&bytes[kDate]), LoadTimestamp(&bytes[kDts])};
}

Stamp PacketHeader::TimeOfAnyForm(std::int64_t file_time) const {
  const Stamp time = Time();
  const auto seconds = LoadLittle<std::uint32_t>(&bytes[kSource]);
  if ((bytes[kSource] & 0x80) == 0) return Stamp::At(std::int64_t{seconds} * 1000 + time.ms % 1000);
  // All ones in the last four bytes mark a time that counts from file_time, which is in seconds.
  // BuildPacket() cannot produce them, as its padding byte is at most 0xDF.
  if (seconds == 0xFFFFFFFF) return Stamp::At(file_time * 1000 + time.ms);
  return time;
}

void PacketHeader::SetPreviousSize(std::uint32_t size) {
  // kNoPreviousPacket reads back as 0x3FFFFF, so it never compares equal and is always written, as
  // FF FF FF.
  if (LoadSize(&bytes[kPreviousSize]) != size) StoreSize(&bytes[kPreviousSize], size);
}

std::optional<Packet> BuildPacket(const SPsFrameInfo& frame, PacketOrigin origin,
                                  PacketHeader& header) {
  // Filled in where it is answered, as only one object is ever returned: a copy would wait for
  // the fields just stored.
  std::optional<Packet> built;
  // The kind is merged into the marks unmasked, so a larger value would disturb the bits beside
  // it.
  if (frame.kind > PsFrameKind::kB || frame.extra.size() > kPsMaxExtraSize) return built;
  const Stamp time = Stamp::Of(frame);
  Packet& packet = built.emplace(Packet{
      .header = &header, .time = KeptTime(time), .extra = frame.extra, .body = frame.payload});
  // Must come before SetLengths(), which stores the padding and the full size. Size() still counts
  // no padding here, and negating it as unsigned gives what is missing to the next multiple of 32:
  // 100 bytes get 28, 96 get none.
  packet.padding = -packet.Size() % kPacketUnit;

  auto& bytes = header.bytes;
  bytes = {};
  std::ranges::copy(kStartCode, bytes.begin());
  StoreBig16(&bytes[kPesFlags], 0x80C1);  // PTS, DTS and the extension are present
  bytes[kExtensionFlags] = 0x0F;
  bytes[kMarks] = LowByte((frame.flags & 0xE0) | 0x1C | static_cast<int>(frame.kind));
  SetOrigin(header, origin);
  SetLengths(packet);
  SetTimes(header, time, frame.pts_offset_ms);
  return built;
}

std::optional<Packet> AdoptPacket(const SPsFrameInfo& frame, PacketOrigin origin,
                                  PacketHeader& header) {
  auto packet = WrapPacket(frame.packet, header);
  if (!packet) return std::nullopt;
  SetOrigin(header, origin);
  // Flags are only added; those the packet came with remain.
  header.bytes[kMarks] |= frame.flags & 0xE0;
  // The body lacks these bytes, so Size() has to count them from here.
  packet->padding = header.Padding();
  return packet;
}

// Only the length is checked, not the start code. Extra data and padding stay inside the body as
// they are, so the packet's own fields for them remain empty.
std::optional<Packet> WrapPacket(std::span<const std::uint8_t> packet, PacketHeader& header) {
  if (packet.size() < kPsPacketHeaderSize) return std::nullopt;
  header = PacketHeader::Of(packet);
  return Packet{
      .header = &header, .time = header.Time(), .body = packet.subspan(kPsPacketHeaderSize)};
}

// Three bytes become four whose marker bits keep a start code from forming. That costs the last
// bit of each group, and the bytes after the last whole group are not carried at all.
void EncodeExtra(std::span<const std::uint8_t> extra, std::span<std::uint8_t> field) {
  // For example, 12 35 57 becomes 12 35 AB 01 and is decoded as 12 35 56.
  for (; extra.size() >= 3; extra = extra.subspan(3), field = field.subspan(4)) {
    field[0] = extra[0];
    field[1] = extra[1] | 1;
    field[2] = LowByte(extra[1] << 7 | extra[2] >> 1);
    field[3] = 1;
  }
  // Four bytes of extra data have a field of five, so one byte is left to clear.
  std::ranges::fill(field, 0);
}

std::span<const std::uint8_t> DecodeExtra(std::span<const std::uint8_t> packet,
                                          std::span<std::uint8_t> buffer) {
  const std::size_t extension = packet[kExtensionLength] & 0x7F;
  // The min() keeps a length below the fixed part from wrapping around; it then claims no extra
  // data.
  const std::size_t claimed = extension - std::min(extension, kFixedExtensionSize);
  const auto field = packet.subspan(kPsPacketHeaderSize);
  const std::size_t groups = std::min({claimed / 4, field.size() / 4, buffer.size() / 3});
  for (std::size_t n = 0; n < groups; ++n) {
    const auto group = field.subspan(4 * n);
    buffer[3 * n] = group[0];
    buffer[3 * n + 1] = LowByte((group[1] & 0xFE) | group[2] >> 7);
    buffer[3 * n + 2] = LowByte(group[2] << 1);
  }
  return buffer.first(3 * groups);
}

std::span<const std::uint8_t> WithoutPadding(std::span<const std::uint8_t> packet) {
  const std::size_t padding = PacketHeader::Of(packet).Padding();
  // The subtraction cannot wrap, as a packet has at least 32 bytes and the padding is at most 31.
  // The lower bound keeps the header whole.
  return packet.first(std::max(packet.size() - padding, kPsPacketHeaderSize));
}

}  // namespace brask::tovak::ps
