#include "recorder/record_stream.h"

#include "host/log.h"

namespace brask::tovak {

CRecordStream::CRecordStream(StreamId id, RecorderServices& services)
    : id_(id), services_(services), file_(id, services) {
  provider_map_.fill(kNoSlot);
}

CRecordStream::~CRecordStream() {
  LogExceptions("Closing a recording", [this] { CloseFile(); });
  for (unsigned slot = 0; slot < kSlots; ++slot) DropCachedFrames(slot);
}

std::optional<unsigned> CRecordStream::SlotOf(ProviderId provider) const {
  const unsigned slot = provider_map_[provider.LowByte()];
  return slot != kNoSlot ? std::optional(slot) : std::nullopt;
}

int CRecordStream::EffectiveInput(unsigned slot) const {
  const SStreamChannel& channel = channels_[slot];
  const bool per_encoder = kind_byte_ != StreamId::kSequence && channel.IsUsed();
  return channel.input + (per_encoder ? channel.context * static_cast<int>(kVideoSlots) : 0);
}

std::optional<InputKey> CRecordStream::InputKeyOf(unsigned slot) const {
  const int input = EffectiveInput(slot);
  if (input < 0) return std::nullopt;
  const auto device = DeviceKey::Of(id_);
  return IsAudioSlot(slot) ? InputKey::Audio(device, input) : InputKey::Video(device, input);
}

void CRecordStream::SetSource(unsigned slot, ProviderId provider, int encoder,
                              const ChannelFormat& format) {
  provider_map_[provider.LowByte()] = static_cast<std::uint8_t>(slot);
  channels_[slot].context = encoder;
  channels_[slot].format = format;
}

void CRecordStream::SetInputSettings(unsigned slot, const InputSettings& settings) {
  channels_[slot].settings = settings;
}

void CRecordStream::SetTimeLapseSchedule(unsigned slot, const Schedule& schedule) {
  channels_[slot].time_lapse_schedule = schedule;
}

void CRecordStream::SetEventWindow(unsigned slot, int source, bool open, WallTime time) {
  channels_[slot].SetEventWindow(source, open, time);
}

void CRecordStream::ResetChannel(unsigned slot) {
  DropCachedFrames(slot);
  SStreamChannel& channel = channels_[slot];
  channel = {.format{.sample_rate = channel.format.sample_rate,
                     .buffer_samples = channel.format.buffer_samples}};
}

void CRecordStream::Count(StreamGauges& gauges) const {
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    const SStreamChannel& channel = channels_[slot];
    if (channel.IsUsed()) ++(IsAudioSlot(slot) ? gauges.audio_channels : gauges.video_channels);
    channel.cache.Count(gauges.in_cache);
  }
}

double CRecordStream::TakeWrittenBytes() {
  double bytes = 0;
  for (CRateMeter& meter : rate_meters_) {
    if (const auto totals = meter.GetTotals(CRateMeter::Reset::kYes)) bytes += totals->bytes;
  }
  return bytes;
}

}  // namespace brask::tovak
