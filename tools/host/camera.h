#pragma once

// Generated cameras, and the messages that name them.

#include <cstdint>
#include <span>
#include <string>

#include "tools/host/frame.h"

namespace standin {

enum class RecordMode { kAlarmOnly = 0, kMotion = 1, kContinuous = 2 };
enum class SearchType { kSummary = 0, kVideo = 1 };

// One video input of encoder 0 of a device. Cameras of one device share a recording.
struct Camera {
  static constexpr std::uint32_t kSystem = 0x00030000;

  [[nodiscard]] std::uint32_t Provider() const { return system | device << 8 | input; }

  // Its bytes follow from the camera and the time, so playback can be checked without a copy.
  [[nodiscard]] Frame MakeFrame(std::int64_t time_ms, std::uint8_t kind, std::size_t size,
                                std::uint8_t flags = 0) const;

  std::uint32_t device = 0;
  std::uint32_t input = 0;
  RecordMode mode = RecordMode::kContinuous;
  // Positive: keep at least so many days. Negative: expire after them. 0: no rule.
  int retention_days = 0;
  std::uint32_t system = kSystem;
};

// A full configuration. Cameras of one system, and of one device, must be adjacent.
std::string ConfigurationXml(std::span<const Camera> cameras);

// A search request from `start` to `end`, in seconds since 1970.
std::string SearchXml(SearchType type, std::span<const Camera> cameras, std::int64_t start,
                      std::int64_t end, int resolution = 0);

}  // namespace standin
