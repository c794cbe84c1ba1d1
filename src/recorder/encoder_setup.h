#pragma once

#include <optional>
#include <set>

#include "recorder/device_config.h"
#include "recorder/events.h"
#include "recorder/stream_list.h"

namespace brask::tovak {

// One system's configuration on its way into the streams.
struct SystemSetup {
  // The stream with that id, which now outlasts this configuration.
  CRecordStream& Keep(StreamId id, bool close_existing);
  // Whether Keep would create the stream. A new stream has no inputs or recording that a running
  // encoder could keep, so it is set up as for one that may be updated.
  [[nodiscard]] bool IsNew(StreamId id) const { return streams.Find(id) == nullptr; }

  const PreEventTimes& pre_event_times;
  StreamList& streams;
  CFileSystem& file_system;
  std::set<StreamId> kept;
  std::set<SProviderTuple> providers;
};

// Places the channels of one encoder in `stream`, whose video slots have their inputs already.
// Unless `updatable`, the frames that the stream holds and its recording are left alone.
class EncoderSetup {
 public:
  EncoderSetup(SystemSetup& system, const ContextConfig& context, const EncoderConfig& encoder,
               CRecordStream& stream, bool updatable)
      : system_(system),
        context_(context),
        encoder_(encoder),
        stream_(stream),
        updatable_(updatable) {}

  // Channels that would pass the last video slot are left out.
  void ConfigureVideo(unsigned first_slot);
  // After the video. It resets the audio slots that it does not configure.
  void ConfigureAudio();

 private:
  void ConfigureVideoChannel(unsigned channel, unsigned slot, const ChannelFormat& format);
  void SplitOff(ProviderId provider, unsigned slot, int input);
  // Answers whether the channel is now configured.
  bool ConfigureAudioChannel(const ChannelConfig& channel);
  void AssignAudio(CRecordStream* own);

  void SetAudioSource(CRecordStream& stream, unsigned slot, unsigned channel,
                      const ChannelFormat& format) const;
  void SetUpVideoInput(CRecordStream& stream, unsigned slot, int input) const;
  void SetUpAudioInput(CRecordStream& stream, unsigned slot, int input) const;

  std::optional<int> CheckedInput(unsigned slot, unsigned channel, const char* what) const;
  CRecordStream* SplitStreamOf(unsigned channel) const;
  ProviderId VideoProvider(unsigned channel) const;

  SystemSetup& system_;
  const ContextConfig& context_;
  const EncoderConfig& encoder_;
  CRecordStream& stream_;
  const bool updatable_;
};

}  // namespace brask::tovak
