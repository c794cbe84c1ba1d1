#include "recorder/record_stats.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "host/log.h"

namespace brask::tovak {
namespace {

using enum PsFrameKind;
using Minute = SRecordStats::Minute;

std::string Grouped(std::uint64_t count) { return FormatCount(count); }
std::string Plain(std::uint64_t count) { return std::to_string(count); }

template <class... Texts>
void LogLine(const char* format, const Texts&... texts) {
  Log(LogLevel::kInfo, format, texts.c_str()...);
}

template <class... Counts>
void LogGrouped(const char* format, Counts... counts) {
  LogLine(format, Grouped(counts)...);
}

void LogMessages(const SRecordStats& all, const Minute& minute) {
  LogGrouped("MsgQ - InQ:%s, ExecutedLastMin: %s, ExecutedTotal:%s", all.queued, minute.executed,
             all.message_time.count);
  LogGrouped(
      "Wrk - msgcur:%sus, msgmin:%sus, msgmax:%sus, nmsgcur:%sus, nmsgmin:%sus, nmsgmax:%sus",
      all.message_time.last, all.message_time.minimum, all.message_time.maximum,
      all.timer_time.last, all.timer_time.minimum, all.timer_time.maximum);
  LogLine("eCnt[v:%s a:%s ptz:%s aDev:%s aArc:%s aStg:%s cDev:%s cEvt:%s cArc:%s cStg:%s cCas:%s]",
          Grouped(minute.video_frames), Grouped(minute.audio_frames), Grouped(minute.ptz_messages),
          Grouped(minute.device_event_messages), Grouped(minute.archive_status_messages),
          Grouped(minute.reservation_messages), Plain(all.device_configurations),
          Plain(all.event_configurations), Plain(all.archive_configurations),
          Plain(all.storage_configurations), Plain(all.bookmark_configurations));
}

void LogFrames(const SRecordStats& all, const Minute& minute, const StreamGauges& gauges) {
  LogGrouped("Chans[v:%s a:%s] InCache[I:%s P:%s B:%s Audio:%s]", gauges.video_channels,
             gauges.audio_channels, gauges.in_cache[kI], gauges.in_cache[kP], gauges.in_cache[kB],
             gauges.in_cache[kAudio]);
  LogGrouped("Frames Rejected[PES:%s Ch:%s FFNI:%s] Dropped[I:%s P:%s B:%s Audio:%s]",
             minute.refused_not_pes, minute.refused_no_channel, all.refused_not_i_frame,
             minute.dropped[kI], minute.dropped[kP], minute.dropped[kB], minute.dropped[kAudio]);
  LogGrouped("Frames Written[I:%s P:%s B:%s Audio:%s Motion:%s Alarm:%s PTZ:%s]",
             minute.written[kI], minute.written[kP], minute.written[kB], minute.written[kAudio],
             minute.written_motion, minute.written_alarm, minute.written_ptz);
}

// The "Median" is the midpoint between the extremes.
void LogBytes(const Extremes& minutes, std::uint64_t last) {
  const std::uint64_t minimum = minutes.count != 0 ? minutes.minimum : 0;
  const std::uint64_t average = minutes.count != 0 ? minutes.sum / minutes.count : 0;
  LogGrouped("Bytes Written - Last:%s Min:%s Max:%s Median:%s Average:%s", last, minimum,
             minutes.maximum, (minimum + minutes.maximum) / 2, average);
}

void LogFailures(const SRecordStats& all, const Minute& minute) {
  LogLine("Stalls:%s File Rolls:%s GRV Fails:%s Open Fails:%s Store Fails:%s", Plain(all.stalls),
          Plain(all.file_rolls), Plain(minute.volume_failures), Plain(all.open_failures),
          Plain(minute.store_failures));
}

}  // namespace

void Extremes::Add(std::uint64_t value) {
  ++count;
  sum += value;
  last = value;
  minimum = std::min(minimum, value);
  maximum = std::max(maximum, value);
}

void Extremes::Add(std::chrono::nanoseconds duration) {
  Add(duration / std::chrono::microseconds{1});
}

void SRecordStats::CountMessage(std::chrono::nanoseconds duration) {
  ++minute.executed;
  message_time.Add(duration);
}

void SRecordStats::CountWritten(const SCachedFrame& frame) {
  ++minute.written[frame.kind];
  if (frame.HasMotion()) ++minute.written_motion;
  if (frame.HasAlarm()) ++minute.written_alarm;
  if (frame.ptz) ++minute.written_ptz;
  minute.bytes += frame.buffer.Bytes().size();
}

void SRecordStats::EndMinute(const StreamGauges& gauges) {
  const Minute ended = std::exchange(minute, {});
  if (ended.bytes != 0) minute_bytes.Add(ended.bytes);
  LogMessages(*this, ended);
  LogFrames(*this, ended, gauges);
  LogBytes(minute_bytes, ended.bytes);
  LogFailures(*this, ended);
}

}  // namespace brask::tovak
