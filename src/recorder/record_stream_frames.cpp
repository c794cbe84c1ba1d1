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
  // What is chosen next depends on what was written last.
  SettleWrite();

  const WallTime start = channel.cache.OldestGroup().front().time;
  const RecordPlan plan = GetRecordMode(channel, IsAudioSlot(slot), default_time_lapse_, start);
  const auto selected = SelectFrames(channel, plan, now);
  if (!selected) return;

  FrameGroup group = channel.cache.TakeOldestGroup();
  if (selected->count == 0 || !StartWrite(slot, group, *selected, now)) {
    DropUnwritten(std::move(group));
  }
}

bool CRecordStream::StartWrite(unsigned slot, FrameGroup& group, const FrameRange& selected,
                               SteadyTime now) {
  const SStreamChannel& channel = channels_[slot];
  const SCachedFrame& first = group[selected.first];
  if (!StandsAlone(first.kind)) {
    Log(LogLevel::kWarning, "FFNI on stream %08X - %s", first.provider.Value(),
        channel.settings.name.c_str());
    return false;
  }
  file_.RollIfOld();
  if (links.configured_channels != 0 && id_ != StreamId{}) file_.StartFile(kind_byte_, channels_);

  // The frames keep their place in memory when the group moves, and the job points into them.
  pending_.group = std::move(group);
  const auto frames = std::span(pending_.group).subspan(selected.first, selected.count);
  try {
    if (!file_.PrepareWrite(slot, channel, frames, pending_.job)) {
      group = std::move(pending_.group);
      return false;
    }
    pending_.job.owner = this;
    services_.writes.Submit(pending_.job);
  } catch (...) {
    group = std::move(pending_.group);
    throw;
  }
  pending_.first = selected.first;
  pending_.count = selected.count;
  pending_.slot = slot;
  pending_.started = now;
  pending_.in_flight = true;
  return true;
}

void CRecordStream::SettleWrite() {
  if (!pending_.in_flight) return;
  services_.writes.Wait(pending_.job);
  pending_.in_flight = false;

  // Hundreds of streams that are seldom written keep no memory for it.
  pending_.job.frames = {};
  FrameGroup group = std::move(pending_.group);
  const auto frames = std::span(group).subspan(pending_.first, pending_.count);
  SStreamChannel& channel = channels_[pending_.slot];
  for (SCachedFrame& frame : frames.first(file_.FinishWrite(frames, pending_.job.outcome))) {
    channel.last_written = frame.time;
    rate_meters_[pending_.slot].AddSample(static_cast<std::int64_t>(frame.buffer.Bytes().size()),
                                          pending_.started);
    services_.stats.CountWritten(frame);
    frame.buffer.HandBack();
  }
  DropUnwritten(std::move(group));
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
