#include "recorder/device_setup.h"

#include <algorithm>
#include <bitset>
#include <utility>

#include "recorder/encoder_setup.h"

namespace brask::tovak {
namespace {

void RegisterRetentionRules(const ContextConfig& context, CFileSystem& file_system) {
  for (const auto& [number, input] : context.video) {
    if (!input.expiration || !input.expiration->days) continue;
    file_system.SetStreamExpiration(InputKey::Video(context.Key(), number), input.expiration->type,
                                    *input.expiration->days);
  }
}

void ConfigurePlainEncoder(SystemSetup& system, const ContextConfig& context,
                           const EncoderConfig& encoder) {
  const auto id = StreamId::ForEncoder(context.Key(), encoder.number);
  const bool updatable = !encoder.running || system.IsNew(id);
  CRecordStream& stream = system.Keep(id, updatable);
  if (updatable) stream.SetHeaderFlag(static_cast<std::uint8_t>(id.LowByte()));

  std::bitset<kVideoSlots> listed;
  for (const ChannelConfig& channel : encoder.video) listed.set(channel.number);
  for (unsigned slot = 0; slot < kVideoSlots; ++slot) {
    if (!listed[slot]) {
      stream.ResetChannel(slot);
    } else if (updatable) {
      stream.SetInput(slot, static_cast<int>(slot));
    }
  }
  EncoderSetup setup(system, context, encoder, stream, updatable);
  setup.ConfigureVideo(0);
  setup.ConfigureAudio();
}

// The sequenced encoders of a context fill the video slots of one stream, one after the other.
void ConfigureSequence(SystemSetup& system, const ContextConfig& context) {
  const auto id = StreamId::ForSequence(context.Key());
  const bool is_new = system.IsNew(id);
  const bool all_running = std::ranges::all_of(context.encoders, &EncoderConfig::running);
  CRecordStream& stream = system.Keep(id, !all_running);
  unsigned slot = 0;
  for (const EncoderConfig& encoder : context.encoders) {
    if (!encoder.sequence) continue;
    const bool updatable = is_new || !encoder.running;
    const unsigned first_slot = slot;
    for (const int input : *encoder.sequence) {
      if (IsAudioSlot(slot)) break;
      if (updatable) stream.SetInput(slot, input);
      ++slot;
    }
    EncoderSetup setup(system, context, encoder, stream, updatable);
    setup.ConfigureVideo(first_slot);
    if (encoder.number == 0) setup.ConfigureAudio();  // The audio slots are not shared.
  }
  for (; slot < kVideoSlots; ++slot) stream.ResetChannel(slot);
}

void ConfigureContext(SystemSetup& system, const ContextConfig& context) {
  RegisterRetentionRules(context, system.file_system);
  const auto is_sequenced = [](const EncoderConfig& encoder) {
    return encoder.sequence.has_value();
  };
  for (const EncoderConfig& encoder : context.encoders) {
    if (!is_sequenced(encoder)) ConfigurePlainEncoder(system, context, encoder);
  }
  if (std::ranges::any_of(context.encoders, is_sequenced)) ConfigureSequence(system, context);
}

bool HasAudioFor(const CRecordStream& parent, const CRecordStream& own) {
  const auto slot = parent.SlotOf(ProviderId{own.Id().Value()}.AudioPartner());
  return slot && parent.Channel(*slot).IsUsed();
}

// The stream that gains the audio starts a new recording, and one with nothing left ends its own.
void MoveAudio(CRecordStream& from, CRecordStream& to) {
  ++to.links.configured_channels;
  to.CloseFile();
  if (--from.links.configured_channels == 0) from.CloseFile();
}

}  // namespace

void ConfigureDevices(const SystemConfig& system, const PreEventTimes& pre_event_times,
                      StreamList& streams, RecorderServices& services) {
  SystemSetup setup{pre_event_times, streams, services.file_system};
  services.file_system.RemoveExpirationSource(system.id);
  for (const ContextConfig& context : system.contexts) ConfigureContext(setup, context);
  services.file_system.AddExpirationSource(system.id);

  streams.RemoveSystemStreams(system.id, setup.kept);
  services.alarms.DropProviders(system.id, setup.providers);
  services.alarms.AddProviders(setup.providers);
}

void RefreshTimeLapse(StreamList& streams, const CFileSystem& file_system) {
  for (CRecordStream& stream : streams) {
    stream.SetTimeLapseDefault(std::chrono::milliseconds{file_system.GetTimeLapse()});
    for (unsigned slot = 0; slot < kVideoSlots; ++slot) {
      const auto input = stream.InputKeyOf(slot);
      const auto schedule = input ? file_system.GetStreamSchedule(*input) : std::nullopt;
      if (schedule) stream.SetTimeLapseSchedule(slot, *schedule);
    }
  }
}

void RefreshAudioLinks(StreamList& streams, bool audio_with_video) {
  for (CRecordStream& own : streams) {
    CRecordStream* parent = own.links.parent ? streams.Find(*own.links.parent) : nullptr;
    if (parent == nullptr) continue;
    const bool linked = audio_with_video && HasAudioFor(*parent, own);
    if (linked == std::exchange(own.links.audio_linked, linked)) continue;
    linked ? MoveAudio(*parent, own) : MoveAudio(own, *parent);
  }
}

}  // namespace brask::tovak
