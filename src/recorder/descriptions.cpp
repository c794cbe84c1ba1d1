#include "recorder/descriptions.h"

#include "container/ps_file.h"

namespace brask::tovak {
namespace {

// The host's "Standard" is a stream_type plus an offset that depends on the medium.
constexpr unsigned kVideoStandardOffset = 0x80;
constexpr unsigned kAudioStandardOffset = 0x70;

constexpr unsigned kFirstVideoStreamId = 0xE0;
constexpr unsigned kFirstUntypedStreamId = 0xD0;
constexpr unsigned kFirstAudioStreamId = 0xC0;

constexpr std::uint8_t Byte(unsigned value) { return static_cast<std::uint8_t>(value); }

SPsStreamDesc DescribeVideo(unsigned slot, const ChannelFormat& format) {
  return {
      .stream_type = Byte(format.type - kVideoStandardOffset),
      .stream_id = Byte((format.type != 0 ? kFirstVideoStreamId : kFirstUntypedStreamId) + slot),
      .width16 = Byte(format.width / 16),
      .height16 = Byte(format.height / 16)};
}

SPsStreamDesc DescribeAudio(unsigned slot, const ChannelFormat& format) {
  return {.stream_type = Byte(format.type - kAudioStandardOffset),
          .stream_id = Byte(kFirstAudioStreamId + slot - kVideoSlots),
          .buffer_samples = static_cast<std::uint16_t>(format.buffer_samples),
          .sample_rate = static_cast<std::uint16_t>(format.sample_rate)};
}

}  // namespace

std::array<SPsStreamDesc, kSlots> DescribeStreams(const StreamChannels& channels) {
  std::array<SPsStreamDesc, kSlots> streams;
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    const SStreamChannel& channel = channels[slot];
    SPsStreamDesc& stream = streams[slot];
    stream = (IsAudioSlot(slot) ? DescribeAudio : DescribeVideo)(slot, channel.format);
    stream.input = Byte(channel.input);
    stream.context = Byte(channel.context);
    stream.name = channel.settings.name;
  }
  return streams;
}

SPsFrameInfo DescribeFrame(unsigned slot, const SStreamChannel& channel,
                           const SCachedFrame& frame) {
  SPsFrameInfo info{.stream = static_cast<std::uint16_t>(slot), .flags = frame.flags};
  if (frame.is_packet) {
    info.packet = frame.buffer.Bytes();
    return info;
  }
  info.kind = frame.kind;
  info.input = Byte(channel.input);
  info.context = Byte(channel.context);
  info.extra = {frame.extra.data(), frame.extra_length};
  info.payload = frame.buffer.Bytes();
  PsFileSetFrameTime(info, frame.time);
  return info;
}

}  // namespace brask::tovak
