// A frame's road through a record stream: into the cache, then into the recording or away.

#include <algorithm>
#include <utility>

#include "host/log.h"
#include "recorder/record_stream.h"

namespace brask::tovak {
namespace {

constexpr std::chrono::seconds kStallTime{300};

// The byte of a PES header that holds the frame's kind and flags.
constexpr std::size_t kPesKindByte = 27;
constexpr std::uint8_t kPesKindMask = 0x03;
constexpr std::uint8_t kPesFlagsMask = 0xE0;

bool ReadPacketHeader(std::span<const std::uint8_t> packet, SCachedFrame& frame) {
  if (packet.size() < kPsPacketHeaderSize || packet[0] != 0 || packet[1] != 0 || packet[2] != 1) {
    return false;
  }
  frame.kind = static_cast<PsFrameKind>(packet[kPesKindByte] & kPesKindMask);
  frame.flags = packet[kPesKindByte] & kPesFlagsMask;
  return true;
}

bool ReadFrameInfo(const SFrameInfo& info, SCachedFrame& frame) {
  if (info.kind > TOVAK_FRAME_B) return false;
  frame.kind = PsFrameKind{info.kind};
  frame.flags = info.flags;
  frame.extra_length = std::min<std::uint8_t>(info.extra_length, kPsMaxExtraSize);
  std::copy_n(info.extra, frame.extra_length, frame.extra.begin());
  return true;
}

// Takes the message's buffer, unless the frame is malformed.
std::optional<SCachedFrame> TakeFrame(SQueuedMsg& message, SRecordStats& stats) {
  const SFrameInfo& info = message.payload;
  SCachedFrame frame{
      .time = FromEpochSeconds(info.seconds) + std::chrono::milliseconds{info.milliseconds},
      .provider = ProviderId{message.source},
      .is_packet = (message.type & TOVAK_TYPE_PES_PACKET) != 0};
  if (frame.is_packet && !ReadPacketHeader(message.buffer.Bytes(), frame)) {
    ++stats.minute.refused_not_pes;
    return std::nullopt;
  }
  if (!frame.is_packet && !ReadFrameInfo(info, frame)) return std::nullopt;
  frame.buffer = std::move(message.buffer);
  return frame;
}

}  // namespace

void CRecordStream::QueueFrame(SQueuedMsg& message, bool ptz, SteadyTime now) {
  const auto slot = SlotOf(ProviderId{message.source});
  if (!slot) {
    ++services_.stats.minute.refused_no_channel;
    return;
  }
  auto frame = TakeFrame(message, services_.stats);
  if (!frame) return;

  SStreamChannel& channel = channels_[*slot];
  if (channel.cache.IsEmpty() && !StandsAlone(frame->kind)) {
    ++services_.stats.refused_not_i_frame;
    Log(LogLevel::kTrace, "FFNI while queuing for stream %08X - %s", frame->provider.Value(),
        channel.settings.name.c_str());
    return;
  }
  frame->arrival = now;
  frame->ptz = ptz;
  channel.Admit(std::move(*frame), IsAudioSlot(*slot));
  ProcessChannel(*slot, now);
}

void CRecordStream::ProcessChannel(unsigned slot, SteadyTime now) {
  SStreamChannel& channel = channels_[slot];
  if (CheckStall(slot, now) || !channel.cache.HasCompleteGroup()) return;

  const WallTime start = channel.cache.OldestGroup().front().time;
  const RecordPlan plan = GetRecordMode(channel, IsAudioSlot(slot), default_time_lapse_, start);
  const auto selected = SelectFrames(channel, plan, now);
  if (!selected) return;

  FrameGroup group = channel.cache.TakeOldestGroup();
  if (selected->count != 0) {
    WriteGroup(slot, std::span(group).subspan(selected->first, selected->count), now);
  }
  DropUnwritten(std::move(group));
}

void CRecordStream::WriteGroup(unsigned slot, std::span<SCachedFrame> frames, SteadyTime now) {
  SStreamChannel& channel = channels_[slot];
  if (!StandsAlone(frames.front().kind)) {
    Log(LogLevel::kWarning, "FFNI on stream %08X - %s", frames.front().provider.Value(),
        channel.settings.name.c_str());
    return;
  }
  file_.RollIfOld();
  if (links.configured_channels != 0 && id_ != StreamId{}) file_.StartFile(kind_byte_, channels_);

  const SPsRunResult run = file_.WriteFramesToFile(slot, channel, frames);
  for (SCachedFrame& frame : frames.first(run.written)) {
    channel.last_written = frame.time;
    rate_meters_[slot].AddSample(static_cast<std::int64_t>(frame.buffer.Bytes().size()), now);
    services_.stats.CountWritten(frame);
    frame.buffer.HandBack();
  }
  if (run.result != PsResult::kOk) file_.CloseAfterError(run.result);
}

void CRecordStream::DropUnwritten(FrameGroup group) {
  for (SCachedFrame& frame : group) {
    if (frame.buffer) ++services_.stats.minute.dropped[frame.kind];
    frame.buffer.HandBack();
  }
}

void CRecordStream::DropCachedFrames(unsigned slot) {
  FrameCache& cache = channels_[slot].cache;
  while (!cache.IsEmpty()) DropUnwritten(cache.TakeOldestGroup());
}

void CRecordStream::CheckStall(SteadyTime now) {
  for (unsigned slot = 0; slot < kSlots; ++slot) CheckStall(slot, now);
}

bool CRecordStream::CheckStall(unsigned slot, SteadyTime now) {
  const SStreamChannel& channel = channels_[slot];
  if (channel.cache.IsEmpty()) return false;
  const SCachedFrame& oldest = channel.cache.OldestGroup().front();
  if (now - oldest.arrival <= kStallTime) return false;

  ++services_.stats.stalls;
  Log(LogLevel::kWarning, "Stall on stream %08X - %s", oldest.provider.Value(),
      channel.settings.name.c_str());
  DropCachedFrames(slot);
  return true;
}

}  // namespace brask::tovak
