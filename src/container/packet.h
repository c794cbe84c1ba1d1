#pragma once

// The packets of the data file: a 32-byte header, extra data, payload and padding.

#include <array>
#include <optional>
#include <span>

#include "container/frame_time.h"
#include "container/ps_types.h"

namespace brask::tovak::ps {

// Packet sizes are multiples of this, and the index counts in it.
inline constexpr std::uint32_t kPacketUnit = 32;
inline constexpr std::uint32_t kNoPreviousPacket = 0xFFFFFFFF;
inline constexpr std::array<std::uint8_t, 3> kStartCode{0, 0, 1};

constexpr bool IsVideoId(std::uint8_t stream_id) { return (stream_id & 0x30) != 0; }

constexpr std::size_t EncodedExtraSize(std::size_t size) { return size * 4 / 3; }

// The two bytes that describe a frame, both in its packet and in its index record.
struct FrameTraits {
  [[nodiscard]] PsFrameKind Kind() const { return static_cast<PsFrameKind>(marks & 3); }
  [[nodiscard]] std::uint8_t Flags() const { return marks & 0xE0; }
  [[nodiscard]] std::uint8_t Input() const { return source & 15; }
  [[nodiscard]] std::uint8_t Context() const { return source >> 4 & 3; }

  std::uint8_t marks = 0;
  std::uint8_t source = 0;
};

struct PacketHeader {
  // `packet` holds at least a header.
  [[nodiscard]] static PacketHeader Of(std::span<const std::uint8_t> packet);

  [[nodiscard]] bool HasStartCode() const;
  [[nodiscard]] std::uint8_t Stream() const;
  [[nodiscard]] FrameTraits Traits() const;
  [[nodiscard]] std::uint32_t Size() const;
  [[nodiscard]] std::uint32_t Padding() const;
  [[nodiscard]] Stamp Time() const;
  // Also understands the older headers, of which some count from a time of the file.
  [[nodiscard]] Stamp TimeOfAnyForm(std::int64_t file_time) const;

  // Links the header to the packet before it.
  void SetPreviousSize(std::uint32_t size);

  std::array<std::uint8_t, kPsPacketHeaderSize> bytes{};
};

// A packet on its way to the disk. Its header lies where it is written from; its other parts are
// still the caller's.
struct Packet {
  [[nodiscard]] std::uint64_t Size() const {
    return std::uint64_t{body.size()} + kPsPacketHeaderSize + EncodedExtraSize(extra.size()) +
           padding;
  }

  PacketHeader* header = nullptr;
  Stamp time;                           // as the header has it
  std::span<const std::uint8_t> extra;  // not encoded yet
  std::span<const std::uint8_t> body;
  std::uint32_t padding = 0;
};

// What the recording, rather than the frame, puts into a header.
struct PacketOrigin {
  std::uint8_t stream_id = 0;
  std::uint8_t input = 0;
  std::uint8_t context = 0;
};

// Each lays the packet's header out in `header`. No value when the frame cannot be stored. The size
// is for the caller to judge.
[[nodiscard]] std::optional<Packet> BuildPacket(const SPsFrameInfo& frame, PacketOrigin origin,
                                                PacketHeader& header);
// For a packet that was built elsewhere and lacks its padding.
[[nodiscard]] std::optional<Packet> AdoptPacket(const SPsFrameInfo& frame, PacketOrigin origin,
                                                PacketHeader& header);
// For one that is complete.
[[nodiscard]] std::optional<Packet> WrapPacket(std::span<const std::uint8_t> packet,
                                               PacketHeader& header);

// `field` has EncodedExtraSize(extra.size()) bytes.
void EncodeExtra(std::span<const std::uint8_t> extra, std::span<std::uint8_t> field);

// Both take a packet of at least a header, and believe its lengths only as far as it has bytes.
[[nodiscard]] std::span<const std::uint8_t> WithoutPadding(std::span<const std::uint8_t> packet);
// Answers the part of `buffer` that was filled.
[[nodiscard]] std::span<const std::uint8_t> DecodeExtra(std::span<const std::uint8_t> packet,
                                                        std::span<std::uint8_t> buffer);

}  // namespace brask::tovak::ps
