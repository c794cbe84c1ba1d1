#include "recorder/record_alarms.h"

#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {

void CRecordAlarms::DropProviders(std::int32_t system, const std::set<SProviderTuple>& configured) {
  std::erase_if(alarms_, [&](const auto& entry) {
    const SAlarm& alarm = entry.second;
    if (alarm.input.system != system || configured.contains(alarm.input)) return false;
    // The host would otherwise show the input as idle for ever.
    if (!alarm.recorder) ReportState(alarm, State::kRecording);
    return true;
  });
}

void CRecordAlarms::AddProviders(const std::set<SProviderTuple>& configured) {
  for (const SProviderTuple& input : configured) {
    const auto [entry, added] = alarms_.emplace(input.provider, SAlarm{input});
    if (added) ReportState(entry->second, State::kIdle);
  }
}

void CRecordAlarms::SetRecording(ProviderId provider, StreamId stream, WallTime time,
                                 std::string_view path) {
  const auto entry = alarms_.find(static_cast<std::int32_t>(provider.Value()));
  if (entry == alarms_.end()) return;
  SAlarm& alarm = entry->second;
  alarm.last_written = time;
  if (alarm.recorder) return;
  alarm.recorder = stream;
  ReportState(alarm, State::kRecording, path);
}

void CRecordAlarms::ClearRecording(StreamId stream, std::string_view path) {
  for (auto& [provider, alarm] : alarms_) {
    if (alarm.recorder != stream) continue;
    alarm.recorder.reset();
    ReportState(alarm, State::kIdle, path);
  }
}

void CRecordAlarms::ReportState(const SAlarm& alarm, State state, std::string_view path) const {
  XmlDocument message;
  TiXmlElement& system = AddChild(message.StartMessage(), "Devices", {{"ID", alarm.input.system}});
  TiXmlElement& device = AddChild(system, "Device", {{"Number", alarm.input.device}});
  TiXmlElement& context = alarm.input.context != 0
                              ? AddChild(device, "Context", {{"Number", alarm.input.context}})
                              : device;

  const WallTime time =
      EpochSeconds(alarm.last_written) != 0 ? alarm.last_written : eventer_.GetTime();
  TiXmlElement& input = AddChild(AddChild(context, "Video"), "Input",
                                 {{"Number", alarm.input.input},
                                  {"RecordIdle", state == State::kIdle},
                                  {"Time", EpochSeconds(time)},
                                  {"Milliseconds", MillisecondOf(time)}});
  if (!path.empty()) SetAttributes(input, {{"Path", path}});
  eventer_.PostXmlEvent(message.PrintCompact(), TOVAK_CATEGORY_STATUS);
}

}  // namespace brask::tovak
