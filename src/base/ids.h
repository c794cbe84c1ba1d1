#pragma once

// The bit layouts of every id in the system. All but the search key share their upper three bytes:
//
//   31..28 context   27..24 unused   23..16 system   15..8 device   7..0 low byte

#include <compare>
#include <cstddef>
#include <cstdint>

namespace brask::tovak {

// A recording, like a record stream, has video in slots 0 to 15 and audio in slots 16 to 31.
inline constexpr unsigned kVideoSlots = 16;
inline constexpr unsigned kSlots = 32;
constexpr bool IsAudioSlot(unsigned slot) { return slot >= kVideoSlots; }

// Keys number audio input n as 0x20 + n.
inline constexpr unsigned kAudioInputBase = 0x20;

// Numbers that are too wide for their field are cut to it.
template <class Id>
class PackedId {
 public:
  constexpr PackedId() = default;
  constexpr explicit PackedId(std::uint32_t value) : value_(value) {}

  constexpr std::uint32_t Value() const { return value_; }
  constexpr unsigned Context() const { return value_ >> 28; }
  // In place, as the "ID" of a "Devices" element carries it.
  constexpr std::uint32_t System() const { return value_ & kSystemMask; }
  constexpr unsigned Device() const { return (value_ >> 8) & 0xFF; }
  constexpr unsigned LowByte() const { return value_ & 0xFF; }

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the "< 0" of a rewritten "<"
  constexpr auto operator<=>(const PackedId&) const = default;

  struct Hash {
    std::size_t operator()(PackedId id) const { return id.value_; }
  };

 protected:
  static constexpr std::uint32_t kSystemMask = 0x00FF0000;

  template <class Other>
  static constexpr std::uint32_t WithLowByte(PackedId<Other> id, unsigned low_byte) {
    return (id.Value() & 0xF0FFFF00) | (low_byte & 0xFF);
  }

 private:
  std::uint32_t value_ = 0;
};

// One context of one device: the low byte is 0. Bookmarks cover these.
class DeviceKey : public PackedId<DeviceKey> {
 public:
  using PackedId::PackedId;
  constexpr DeviceKey(std::uint32_t context, std::uint32_t system, std::uint32_t device)
      : PackedId(context << 28 | (system & kSystemMask) | (device & 0xFF) << 8) {}

  template <class Id>
  static constexpr DeviceKey Of(PackedId<Id> id) {
    return DeviceKey{WithLowByte(id, 0)};
  }

  constexpr DeviceKey WithoutContext() const { return {0, System(), Device()}; }
};

// A camera input. Keys pre-event times, retention rules and time-lapse schedules.
class InputKey : public PackedId<InputKey> {
 public:
  using PackedId::PackedId;
  static constexpr InputKey Video(DeviceKey device, unsigned input) {
    return InputKey{WithLowByte(device, input)};
  }
  static constexpr InputKey Audio(DeviceKey device, unsigned input) {
    return Video(device, kAudioInputBase + input);
  }
};

// The source of a frame: two bits of the encoder number above a channel, 0 to 15 for video and
// 16 to 31 for audio.
class ProviderId : public PackedId<ProviderId> {
 public:
  using PackedId::PackedId;
  constexpr ProviderId(DeviceKey device, unsigned low_byte)
      : PackedId(WithLowByte(device, low_byte)) {}
  constexpr ProviderId(DeviceKey device, unsigned encoder, unsigned channel)
      : ProviderId(device, (encoder & 3) << 5 | (channel & 0x1F)) {}

  constexpr unsigned Encoder() const { return LowByte() >> 5; }
  constexpr unsigned Channel() const { return LowByte() & 0x1F; }
  constexpr bool IsAudio() const { return IsAudioSlot(Channel()); }

  // Video channel n and audio channel n of an encoder belong together.
  constexpr ProviderId VideoPartner() const { return ProviderId{Value() & ~kVideoSlots}; }
  constexpr ProviderId AudioPartner() const { return ProviderId{Value() | kVideoSlots}; }
};

// A record stream, and so the id in the name of its recordings.
class StreamId : public PackedId<StreamId> {
 public:
  using PackedId::PackedId;
  static constexpr StreamId ForEncoder(DeviceKey device, unsigned encoder) {
    return StreamId{WithLowByte(device, kEncoderBase + encoder)};
  }
  static constexpr StreamId ForSequence(DeviceKey device) {
    return StreamId{WithLowByte(device.WithoutContext(), kSequence)};
  }
  static constexpr StreamId ForInput(ProviderId video) { return StreamId{video.Value()}; }

  // True for an encoder or sequence stream, false for the stream of a single input.
  constexpr bool IsEncoder() const { return LowByte() >= kEncoderBase; }
  constexpr bool IsSequence() const { return LowByte() == kSequence; }

  static constexpr unsigned kEncoderBase = 0x80;
  static constexpr unsigned kSequence = 0xFF;
};

// A camera input in search requests and results:
//
//   31..20 system (twelve bits)   19..12 device   11..8 context   7..0 input
class SearchKey {
 public:
  constexpr explicit SearchKey(std::uint32_t value) : value_(value) {}
  constexpr SearchKey(std::uint32_t context, std::uint32_t system, std::uint32_t device, bool audio,
                      std::uint32_t input)
      : value_((system & kSystemMask) << 4 | (device & 0xFF) << 12 | (context & 0xF) << 8 |
               ((audio ? kAudioInputBase + input : input) & 0xFF)) {}
  constexpr SearchKey(StreamId stream, bool audio, std::uint32_t input)
      : SearchKey(stream.Context(), stream.System(), stream.Device(), audio, input) {}

  constexpr std::uint32_t Value() const { return value_; }
  constexpr std::uint32_t System() const { return (value_ >> 4) & kSystemMask; }
  constexpr unsigned Device() const { return (value_ >> 12) & 0xFF; }
  constexpr unsigned Context() const { return (value_ >> 8) & 0xF; }
  constexpr bool IsAudio() const { return (value_ & 0xFF) >= kAudioInputBase; }
  constexpr unsigned Input() const { return value_ & 0x1F; }

  // Whether recordings of `stream` may hold this input.
  constexpr bool SharesDeviceWith(StreamId stream) const {
    return System() == stream.System() && Device() == stream.Device() &&
           Context() == stream.Context();
  }

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the "< 0" of a rewritten "<"
  constexpr auto operator<=>(const SearchKey&) const = default;

 private:
  static constexpr std::uint32_t kSystemMask = 0x0FFF0000;
  std::uint32_t value_;
};

}  // namespace brask::tovak
