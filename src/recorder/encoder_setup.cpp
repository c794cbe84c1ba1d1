#include "recorder/encoder_setup.h"

#include <bitset>

#include "host/log.h"

namespace brask::tovak {
namespace {

// Where the stream of a single input has its video and its audio.
constexpr unsigned kOwnVideoSlot = 0;
constexpr unsigned kOwnAudioSlot = kVideoSlots;

InputConfig InputAt(const std::map<int, InputConfig>& inputs, int number) {
  const auto input = inputs.find(number);
  return input != inputs.end() ? input->second : InputConfig{};
}

}  // namespace

CRecordStream& SystemSetup::Keep(StreamId id, bool close_existing) {
  kept.insert(id);
  CRecordStream& stream = streams.GetStream(id, close_existing);
  stream.SetTimeLapseDefault(std::chrono::milliseconds{file_system.GetTimeLapse()});
  return stream;
}

void EncoderSetup::ConfigureVideo(unsigned first_slot) {
  for (const ChannelConfig& channel : encoder_.video) {
    const unsigned slot = first_slot + channel.number;
    if (IsAudioSlot(slot)) continue;
    if (!channel.enabled) stream_.DropCachedFrames(slot);
    if (channel.format) ConfigureVideoChannel(channel.number, slot, *channel.format);
  }
}

void EncoderSetup::ConfigureAudio() {
  std::bitset<kVideoSlots> configured;
  for (const ChannelConfig& channel : encoder_.audio) {
    if (ConfigureAudioChannel(channel)) configured.set(channel.number);
  }
  for (unsigned channel = 0; channel < kVideoSlots; ++channel) {
    if (!configured[channel]) stream_.ResetChannel(kVideoSlots + channel);
  }
}

void EncoderSetup::ConfigureVideoChannel(unsigned channel, unsigned slot,
                                         const ChannelFormat& format) {
  const ProviderId provider = VideoProvider(channel);
  if (updatable_) stream_.DropCachedFrames(slot);
  stream_.SetSource(slot, provider, encoder_.number, format);
  const auto input = CheckedInput(slot, channel, "input");
  if (!input) return;

  SetUpVideoInput(stream_, slot, *input);
  system_.providers.insert({static_cast<std::int32_t>(provider.Value()), context_.system,
                            context_.device, *input, context_.number});
  if (InputAt(context_.video, *input).expiration) {
    SplitOff(provider, slot, *input);
  } else {
    ++stream_.links.configured_channels;
  }
}

// Whole recordings expire, so an input with its own rule needs recordings of its own.
void EncoderSetup::SplitOff(ProviderId provider, unsigned slot, int input) {
  const SStreamChannel& channel = stream_.Channel(slot);
  CRecordStream& own = system_.Keep(StreamId::ForInput(provider), updatable_);
  own.links = {.configured_channels = 1, .parent = stream_.Id()};
  if (updatable_) own.DropCachedFrames(kOwnVideoSlot);
  own.SetHeaderFlag(stream_.KindByte());
  own.SetInput(kOwnVideoSlot, channel.input);
  own.SetSource(kOwnVideoSlot, provider, encoder_.number, channel.format);
  SetUpVideoInput(own, kOwnVideoSlot, input);
  system_.file_system.BindStreamExpiration(own.Id(), InputKey::Video(context_.Key(), input));

  stream_.DropCachedFrames(slot);
  // The device's only camera has left the parent, and its audio is about to follow.
  if (system_.file_system.PreserveExpirationAudioWithVideo() && context_.device_video_inputs == 1) {
    stream_.CloseFile();
  }
}

bool EncoderSetup::ConfigureAudioChannel(const ChannelConfig& channel) {
  const unsigned slot = kVideoSlots + channel.number;
  CRecordStream* own = SplitStreamOf(channel.number);
  if (!channel.enabled) {
    stream_.DropCachedFrames(slot);
    if (own != nullptr) own->ResetChannel(kOwnAudioSlot);
  }
  if (!channel.format) return false;

  SetAudioSource(stream_, slot, channel.number, *channel.format);
  if (own != nullptr) SetAudioSource(*own, kOwnAudioSlot, channel.number, *channel.format);
  const auto input = CheckedInput(slot, channel.number, "audio");
  if (!input) return false;

  SetUpAudioInput(stream_, slot, *input);
  if (own != nullptr) SetUpAudioInput(*own, kOwnAudioSlot, *input);
  AssignAudio(own);
  return true;
}

void EncoderSetup::AssignAudio(CRecordStream* own) {
  if (own == nullptr || !system_.file_system.PreserveExpirationAudioWithVideo()) {
    ++stream_.links.configured_channels;
    return;
  }
  ++own->links.configured_channels;
  own->links.audio_linked = true;
  own->CloseFile();
}

void EncoderSetup::SetAudioSource(CRecordStream& stream, unsigned slot, unsigned channel,
                                  const ChannelFormat& format) const {
  stream.SetInput(slot, static_cast<int>(channel));
  stream.SetSource(slot, VideoProvider(channel).AudioPartner(), encoder_.number, format);
}

void EncoderSetup::SetUpVideoInput(CRecordStream& stream, unsigned slot, int input) const {
  const auto key = InputKey::Video(context_.Key(), input);
  stream.SetInputSettings(slot, InputAt(context_.video, input).settings);
  stream.SetTimeLapseSchedule(slot,
                              system_.file_system.GetStreamSchedule(key).value_or(Schedule{}));
  stream.SetPreEvent(slot, system_.pre_event_times.Of(key));
}

void EncoderSetup::SetUpAudioInput(CRecordStream& stream, unsigned slot, int input) const {
  stream.SetInputSettings(slot, InputAt(context_.audio, input).settings);
  stream.SetPreEvent(slot, system_.pre_event_times.Of(InputKey::Audio(context_.Key(), input)));
}

std::optional<int> EncoderSetup::CheckedInput(unsigned slot, unsigned channel,
                                              const char* what) const {
  const int input = stream_.EffectiveInput(slot);
  if (input >= 0 && input < kInputsPerContext) return input;
  Log(LogLevel::kWarning, "ID %08X device %d encoder %d channel %u invalid %s %d", context_.system,
      context_.device, encoder_.number, channel, what, input);
  return std::nullopt;
}

// A stream left from the last configuration is about to be deleted, and must not count.
CRecordStream* EncoderSetup::SplitStreamOf(unsigned channel) const {
  const auto id = StreamId::ForInput(VideoProvider(channel));
  return system_.kept.contains(id) ? system_.streams.Find(id) : nullptr;
}

ProviderId EncoderSetup::VideoProvider(unsigned channel) const {
  return ProviderId(context_.Key(), encoder_.number, channel);
}

}  // namespace brask::tovak
