#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "base/ids.h"
#include "base/time.h"
#include "host/core_eventer.h"

namespace brask::tovak {

// A video provider, and the camera input behind it with its numbers as the host gave them.
struct SProviderTuple {
  [[nodiscard]] auto Fields() const { return std::tie(provider, system, device, input, context); }
  bool operator<(const SProviderTuple& other) const { return Fields() < other.Fields(); }

  std::int32_t provider;
  std::int32_t system;
  std::int32_t device;
  std::int32_t input;
  std::int32_t context;
};

// Tells the host whenever a configured input starts or stops being recorded. Worker thread only.
class CRecordAlarms {
 public:
  explicit CRecordAlarms(ICoreEventer& eventer) : eventer_(eventer) {}

  // Forgets the inputs of `system` that are not among `configured`.
  void DropProviders(std::int32_t system, const std::set<SProviderTuple>& configured);
  // Inputs that are new start idle.
  void AddProviders(const std::set<SProviderTuple>& configured);

  // `stream` wrote a frame of `provider`, taken at `time`, to the recording at `path`.
  void SetRecording(ProviderId provider, StreamId stream, WallTime time, std::string_view path);
  // `stream` closed the recording at `path`.
  void ClearRecording(StreamId stream, std::string_view path);

 private:
  struct SAlarm {
    SProviderTuple input;
    std::optional<StreamId> recorder;  // Nothing while the input is idle.
    WallTime last_written;
  };

  enum class State { kRecording, kIdle };

  void ReportState(const SAlarm& alarm, State state, std::string_view path = {}) const;

  ICoreEventer& eventer_;
  std::map<std::int32_t, SAlarm> alarms_;  // By provider.
};

}  // namespace brask::tovak
