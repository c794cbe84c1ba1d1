#pragma once

// The "Devices" elements of a full configuration as plain data. What is malformed has been left
// out, and every input, channel, context and encoder number is within its range.

#include <tinyxml.h>

#include <map>
#include <optional>
#include <vector>

#include "recorder/stream_channel.h"

namespace brask::tovak {

// Of each medium, in one context of a device.
inline constexpr int kInputsPerContext = 32;

struct ExpirationConfig {
  int type;
  std::optional<int> days;
};

struct InputConfig {
  InputSettings settings;
  std::optional<ExpirationConfig> expiration;  // An input with one is recorded on its own.
};

struct ChannelConfig {
  unsigned number;  // 0 to 15, for audio too.
  bool enabled;
  std::optional<ChannelFormat> format;
};

struct EncoderConfig {
  int number;
  bool running;
  std::optional<std::vector<int>> sequence;  // The input of each channel.
  std::vector<ChannelConfig> video;
  std::vector<ChannelConfig> audio;
};

// One context of an enabled device.
struct ContextConfig {
  [[nodiscard]] DeviceKey Key() const { return DeviceKey(number, system, device); }

  int system;
  int device;
  int number;
  std::map<int, InputConfig> video;
  std::map<int, InputConfig> audio;
  std::vector<EncoderConfig> encoders;
  int device_video_inputs = 0;  // In this context and the device's earlier ones.
};

struct SystemConfig {
  int id;
  std::vector<ContextConfig> contexts;
};

// Reads one "Devices" element, whose "ID" is `id`, and logs the numbers that are out of range.
[[nodiscard]] SystemConfig ReadDeviceConfig(int id, const TiXmlElement& devices);

}  // namespace brask::tovak
