#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "recorder/message_queue.h"
#include "recorder/rate_meter.h"
#include "recorder/selection.h"
#include "recorder/stream_file.h"

namespace brask::tovak {

// The unit of recording: up to 32 channels that share one recording at a time. It serves an
// encoder, the sequence of a device, or a single input that has a retention rule of its own.
// Worker thread only. Every `slot` is below kSlots.
class CRecordStream {
 public:
  // How the configuration has placed the stream among the others.
  struct Links {
    int configured_channels = 0;     // Without any, the stream opens no recording.
    std::optional<StreamId> parent;  // The stream that a single input was split from.
    bool audio_linked = false;       // A single input's audio is recorded here, not in the parent.
  };

  CRecordStream(StreamId id, RecorderServices& services);
  // Closes the recording and hands back the cached frames.
  ~CRecordStream();

  [[nodiscard]] StreamId Id() const { return id_; }
  [[nodiscard]] std::uint8_t KindByte() const { return kind_byte_; }
  [[nodiscard]] const SStreamChannel& Channel(unsigned slot) const { return channels_[slot]; }
  [[nodiscard]] std::optional<unsigned> SlotOf(ProviderId provider) const;
  // The camera input that the slot records, counted across the encoders; negative for none.
  [[nodiscard]] int EffectiveInput(unsigned slot) const;
  [[nodiscard]] std::optional<InputKey> InputKeyOf(unsigned slot) const;

  void SetHeaderFlag(std::uint8_t kind_byte) { kind_byte_ = kind_byte; }
  void SetTimeLapseDefault(std::chrono::milliseconds interval) { default_time_lapse_ = interval; }
  void SetInput(unsigned slot, int input) { channels_[slot].input = input; }
  // From now on the slot takes the frames of `provider`, which come from `encoder`.
  void SetSource(unsigned slot, ProviderId provider, int encoder, const ChannelFormat& format);
  void SetInputSettings(unsigned slot, const InputSettings& settings);
  void SetTimeLapseSchedule(unsigned slot, const Schedule& schedule);
  void SetPreEvent(unsigned slot, std::chrono::seconds time) { channels_[slot].pre_event = time; }
  void SetEventWindow(unsigned slot, int source, bool open, WallTime time);
  // Drops the slot's frames and its configuration. Its providers still lead to it.
  void ResetChannel(unsigned slot);

  // Takes the buffer of a written frame unless it refuses the frame, and settles at most one group.
  void QueueFrame(SQueuedMsg& message, bool ptz, SteadyTime now);
  void DropCachedFrames(unsigned slot);
  // Empties the slots whose oldest frame has waited too long.
  void CheckStall(SteadyTime now);

  void RollIfOld() { file_.RollIfOld(); }
  void CloseFile() { file_.CloseFile(); }

  void Count(StreamGauges& gauges) const;
  // The bytes written since the last call.
  [[nodiscard]] double TakeWrittenBytes();

  Links links;

 private:
  static constexpr std::uint8_t kNoSlot = 0xFF;

  // record_stream_frames.cpp
  bool CheckStall(unsigned slot, SteadyTime now);
  void ProcessChannel(unsigned slot, SteadyTime now);
  void WriteGroup(unsigned slot, std::span<SCachedFrame> frames, SteadyTime now);
  void DropUnwritten(FrameGroup group);

  const StreamId id_;
  RecorderServices& services_;
  std::uint8_t kind_byte_ = StreamId::kSequence;
  std::chrono::milliseconds default_time_lapse_{0};
  std::array<std::uint8_t, 256> provider_map_;  // From a provider's low byte to its slot.
  StreamChannels channels_;
  std::array<CRateMeter, kSlots> rate_meters_;
  StreamFile file_;
};

}  // namespace brask::tovak
