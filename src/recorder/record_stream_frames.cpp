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

// What a frame's message says of it, before the frame is cached.
struct FrameMarks {
  PsFrameKind kind;
  std::uint8_t flags;
};

std::optional<FrameMarks> ReadPacketHeader(std::span<const std::uint8_t> packet) {
  if (packet.size() < kPsPacketHeaderSize || packet[0] != 0 || packet[1] != 0 || packet[2] != 1) {
    return std::nullopt;
  }
  return FrameMarks{.kind = static_cast<PsFrameKind>(packet[kPesKindByte] & kPesKindMask),
                    .flags = static_cast<std::uint8_t>(packet[kPesKindByte] & kPesFlagsMask)};
}

// Nothing for a malformed frame.
std::optional<FrameMarks> ReadMarks(const SQueuedMsg& message, SRecordStats& stats) {
  if ((message.type & TOVAK_TYPE_PES_PACKET) != 0) {
    auto marks = ReadPacketHeader(message.buffer.Bytes());
    if (!marks) ++stats.minute.refused_not_pes;
    return marks;
  }
  const SQueuedFrame& info = message.payload;
  if (info.kind > TOVAK_FRAME_B) return std::nullopt;
  return FrameMarks{.kind = PsFrameKind{info.kind}, .flags = info.flags};
}

}  // namespace

// A frame that is refused keeps its buffer in the message, which hands it back.
void CRecordStream::QueueFrame(SQueuedMsg& message, bool ptz, SteadyTime now) {
  const auto slot = SlotOf(ProviderId{message.source});
  if (!slot) {
    ++services_.stats.minute.refused_no_channel;
    return;
  }
  const auto marks = ReadMarks(message, services_.stats);
  if (!marks) return;

  SStreamChannel& channel = channels_[*slot];
  const ProviderId provider{message.source};
  if (channel.cache.IsEmpty() && !StandsAlone(marks->kind)) {
    ++services_.stats.refused_not_i_frame;
    Log(LogLevel::kTrace, "FFNI while queuing for stream %08X - %s", provider.Value(),
        channel.settings.name.c_str());
    return;
  }
  const SQueuedFrame& info = message.payload;
  const WallTime time =
      FromEpochSeconds(info.seconds) + std::chrono::milliseconds{info.milliseconds};
  SCachedFrame& frame = channel.Admit(marks->kind, time, marks->flags, now, IsAudioSlot(*slot));
  frame.buffer = std::move(message.buffer);
  frame.provider = provider;
  frame.is_packet = (message.type & TOVAK_TYPE_PES_PACKET) != 0;
  frame.ptz = ptz;
  if (!frame.is_packet) {
    frame.extra_length = std::min<std::uint8_t>(info.extra_length, kPsMaxExtraSize);
    std::copy_n(info.extra.begin(), frame.extra_length, frame.extra.begin());
  }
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
