#include "recorder/device_config.h"

#include <algorithm>
#include <array>

#include "host/log.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

using std::chrono::milliseconds;

constexpr int kContexts = 16;
constexpr int kChannels = kVideoSlots;
constexpr int kEncoders = StreamId::kSequence - StreamId::kEncoderBase;
constexpr int kSequencePositions = 256;

constexpr bool IsBelow(int number, int limit) { return number >= 0 && number < limit; }

bool IsEnabled(const TiXmlElement& element) { return IntAttribute(element, "Enabled") != 0; }

// An input that is listed twice adds to what it has.
void ReadInput(const TiXmlElement& input, InputSettings& settings) {
  if (const char* name = input.Attribute("Name")) settings.name = name;
  for (const auto& entry : Children(FirstChild(input, "Schedule"), "Entry")) {
    const auto first = IntAttribute(entry, "FirstHour");
    const auto last = IntAttribute(entry, "LastHour");
    const auto mode = IntAttribute(entry, "Record");
    if (first && last && mode) settings.record_schedule.push_back({*first, *last, *mode});
  }
}

void ReadMotion(const TiXmlElement* motion, InputSettings& settings) {
  if (motion == nullptr) return;
  const auto time = [&](const char* name) {
    return milliseconds{IntAttribute(*motion, name).value_or(0)};
  };
  settings.pre_motion += time("BeginThreshold") + time("PreMotion");
  settings.post_motion += time("PostMotion");
}

void ReadExpiration(const TiXmlElement* expiration, InputConfig& input) {
  const int type = expiration != nullptr ? IntAttribute(*expiration, "Type").value_or(0) : 0;
  if (type == 0) return;
  const auto days = IntAttribute(*expiration, "Days");
  if (days || !input.expiration) input.expiration = {type, days};
}

void ReadVideoInputs(const TiXmlElement& element, ContextConfig& context) {
  for (const auto& [number, input] : Inputs(element, "Video")) {
    if (!IsBelow(number, kInputsPerContext)) {
      Log(LogLevel::kWarning, "invalid video input number %d", number);
      continue;
    }
    ++context.device_video_inputs;
    InputConfig& config = context.video[number];
    ReadInput(input, config.settings);
    ReadMotion(FirstChild(input, "Motion"), config.settings);
    ReadExpiration(FirstChild(FirstChild(input, "Schedule"), "Expiration"), config);
  }
}

void ReadAudioInputs(const TiXmlElement& element, ContextConfig& context) {
  for (const auto& [number, input] : Inputs(element, "Audio")) {
    if (IsBelow(number, kInputsPerContext)) {
      ReadInput(input, context.audio[number].settings);
    } else {
      Log(LogLevel::kWarning, "invalid audio input number %d", number);
    }
  }
}

// A position that no entry names shows input 0; one with a negative input takes no channel.
std::vector<int> ReadSequence(const TiXmlElement& sequence) {
  std::array<int, kSequencePositions> table{};
  for (const auto& [position, entry] : NumberedChildren(&sequence, "Entry", "Position")) {
    const auto input = IntAttribute(entry, "Input");
    if (input && IntAttribute(entry, "Page") && IsBelow(position, kSequencePositions)) {
      table[position] = *input;
    }
  }
  const int count = std::clamp(IntAttribute(sequence, "Count").value_or(0), 0, kSequencePositions);
  std::vector<int> inputs(table.begin(), table.begin() + count);
  std::erase_if(inputs, [](int input) { return input < 0; });
  return inputs;
}

std::optional<ChannelFormat> ReadVideoFormat(const TiXmlElement& channel) {
  const auto type = IntAttribute(channel, "Standard");
  const auto width = IntAttribute(channel, "Width");
  const auto height = IntAttribute(channel, "Height");
  if (!type || !width || !height) return std::nullopt;
  return ChannelFormat{.type = *type, .width = *width, .height = *height};
}

std::optional<ChannelFormat> ReadAudioFormat(const TiXmlElement& channel) {
  const auto type = IntAttribute(channel, "Standard");
  const auto rate = IntAttribute(channel, "SampleRate");
  const auto samples = IntAttribute(channel, "BufSizeSamples");
  if (!type || !rate || !samples) return std::nullopt;
  return ChannelFormat{.type = *type, .sample_rate = *rate, .buffer_samples = *samples};
}

void ReadVideoChannels(const TiXmlElement& element, const ContextConfig& context,
                       EncoderConfig& encoder) {
  for (const auto& [number, channel] : NumberedChildren(&element, "Channel")) {
    if (!IsBelow(number, kChannels)) {
      Log(LogLevel::kWarning, "ID %08X device %d encoder %d invalid channel %d", context.system,
          context.device, encoder.number, number);
      continue;
    }
    const unsigned index = number;
    if (encoder.sequence && index >= encoder.sequence->size()) return;
    encoder.video.push_back({index, IsEnabled(channel), ReadVideoFormat(channel)});
  }
}

void ReadAudioChannels(const TiXmlElement& element, EncoderConfig& encoder) {
  for (const auto& [number, channel] : NumberedChildren(&element, "AudioChannel")) {
    if (!IsBelow(number, kChannels)) continue;
    const unsigned index = number;
    encoder.audio.push_back({index, IsEnabled(channel), ReadAudioFormat(channel)});
  }
}

void ReadEncoders(const TiXmlElement* codec, ContextConfig& context) {
  for (const auto& [number, element] : NumberedChildren(codec, "Encoder")) {
    if (!IsBelow(number, kEncoders)) {
      Log(LogLevel::kWarning, "invalid encoder number %d", number);
      continue;
    }
    EncoderConfig encoder{number, IntAttribute(element, "Running").value_or(0) != 0};
    if (encoder.running) Log(LogLevel::kTrace, "update config encoder still running");
    if (const auto* sequence = FirstChild(element, "Sequence")) {
      encoder.sequence = ReadSequence(*sequence);
    }
    ReadVideoChannels(element, context, encoder);
    ReadAudioChannels(element, encoder);
    context.encoders.push_back(std::move(encoder));
  }
}

ContextConfig ReadContext(const TiXmlElement& element, ContextConfig context) {
  ReadVideoInputs(element, context);
  ReadAudioInputs(element, context);
  ReadEncoders(FirstChild(element, "Codec"), context);
  return context;
}

void ReadDevice(const NumberedElement& device, SystemConfig& system) {
  system.contexts.push_back(ReadContext(device.element, {system.id, device.number, 0}));
  for (const auto& [number, element] : NumberedChildren(&device.element, "Context")) {
    const TiXmlElement* video = FirstChild(element, "Video");
    if (number == 0 || !IsBelow(number, kContexts)) {
      Log(LogLevel::kWarning, "invalid context number %d", number);
    } else if (video != nullptr && !video->NoChildren()) {
      ContextConfig context{system.id, device.number, number};
      context.device_video_inputs = system.contexts.back().device_video_inputs;
      system.contexts.push_back(ReadContext(element, std::move(context)));
    }
  }
}

}  // namespace

SystemConfig ReadDeviceConfig(int id, const TiXmlElement& devices) {
  SystemConfig system{id};
  for (const auto& device : NumberedChildren(&devices, "Device")) {
    if (IsEnabled(device.element)) ReadDevice(device, system);
  }
  return system;
}

}  // namespace brask::tovak
