#include "search/playback_reader.h"

#include <algorithm>

#include "archiving/scanner.h"
#include "container/packet.h"
#include "host/callback.h"
#include "search/result.h"

namespace brask::tovak {
namespace {

using qo::archiving::IResult;
using qo::archiving::IScanner;

// So many frames beyond a missing one come in the same transfer when all frames are played.
constexpr std::uint32_t kFramesFetchedAhead = 150;

// Byte 8 of a packet counts the bytes of its header that follow.
std::uint32_t MediaOffset(std::span<const std::uint8_t> packet) { return packet[8] + 9U; }

// A part of a mirrored file that has not been fetched reads as zeros.
bool IsPlayable(std::span<const std::uint8_t> packet) {
  return packet.size() >= kPsPacketHeaderSize &&
         std::ranges::equal(packet.first(ps::kStartCode.size()), ps::kStartCode) &&
         MediaOffset(packet) <= packet.size();
}

std::shared_ptr<IScanner> HolderOf(const std::string& path, const FileSystemBase& source) {
  for (const auto& archive : source.GetCloudDrives(DriveKinds::kAll, nullptr)) {
    if (archive->IsInBasePath(path)) return archive;
  }
  return nullptr;
}

bool Download(IScanner& archive, const std::string& path, std::int64_t begin, std::int64_t end) {
  const auto transfer = begin < end ? archive.Download(path, path, begin, end - begin) : nullptr;
  if (!transfer) return false;
  transfer->WaitUntilFinished();
  const bool completed = transfer->GetStatus() == IResult::kCompleted;
  transfer->Release();
  return completed;
}

}  // namespace

PsResult SPlaybackReader::Open() {
  const std::string& path = info_.Path();
  // Since the recording was found, the downloads of this very search may have evicted it.
  if (const auto archive = HolderOf(path, source_)) {
    FileSystemBase::FetchMissing(*archive, {path, IndexPathOf(path)});
  }
  const PsResult result = PsFileOpen(file_, path);
  return result == PsResult::kOk ? ReadNextPlaybackFrame() : result;
}

PsResult SPlaybackReader::ReadNextPlaybackFrame() {
  const FrameList& list = info_.Frames();
  for (; position_ < list.end; ++position_) {
    SPsFrameInfo frame;
    if (const PsResult result = Read(position_, frame); result != PsResult::kOk) return result;
    described_ = TimeOf(frame);
    if (!list.Wants(position_, frame.stream)) continue;
    if (const PsResult result = ReadOrFetch(frame); result != PsResult::kOk) return result;
    Keep(frame);
    ++position_;
    return PsResult::kOk;
  }
  return PsResult::kInvalid;
}

bool SPlaybackReader::SkipFrame() {
  const FrameList& list = info_.Frames();
  while (position_ < list.end) {
    const std::uint32_t position = position_++;
    // One whose index record cannot be read may still be a frame that the result counted.
    SPsFrameInfo frame;
    if (Read(position, frame) != PsResult::kOk || list.Wants(position, frame.stream)) return true;
  }
  return false;
}

SHostEventRecord SPlaybackReader::EmptyPost() const {
  SHostEventRecord post = post_;
  post.length = 0;
  post.data = ahead_.Bytes();
  return post;
}

// Without buffers in `frame` this only describes it.
PsResult SPlaybackReader::Read(std::uint32_t position, SPsFrameInfo& frame) {
  const FrameList& list = info_.Frames();
  frame.ordinal = list.ordinals.empty() ? position : list.ordinals[position];
  return PsFileReadFrameOfSet(file_, frame, list.streams);
}

PsResult SPlaybackReader::ReadOrFetch(SPsFrameInfo& frame) {
  if (ReadPacket(frame) == PsResult::kOk) return PsResult::kOk;
  // The packet may have been read ahead before another search fetched it into the mirror.
  ahead_.Clear();
  if (ReadPacket(frame) == PsResult::kOk) return PsResult::kOk;
  const PsResult fetched = Fetch(frame);
  return fetched == PsResult::kOk ? ReadPacket(frame) : fetched;
}

// `frame` has been described.
PsResult SPlaybackReader::ReadPacket(SPsFrameInfo& frame) {
  frame.extra_buffer = extra_;
  const PsResult result = PsFileReadDescribedPacket(file_, frame, ahead_);
  return result != PsResult::kOk || IsPlayable(frame.packet) ? result : PsResult::kReadFailed;
}

// Also kOk when no archive holds the recording: a second read costs little.
PsResult SPlaybackReader::Fetch(const SPsFrameInfo& missing) {
  const auto archive = HolderOf(info_.Path(), source_);
  if (!archive) return PsResult::kOk;

  const FrameList& list = info_.Frames();
  const std::uint32_t ahead = list.ordinals.empty() ? kFramesFetchedAhead : 0;
  SPsFrameInfo last;
  const PsResult result = Read(position_ + std::min(ahead, list.end - 1 - position_), last);
  if (result != PsResult::kOk) return result;
  const bool fetched = Download(*archive, info_.Path(), missing.offset, last.offset + last.size);
  // Had the cache evicted the file that is open here, the range went into a new one. Either way,
  // what was read ahead may predate the fetch.
  ahead_.Clear();
  return fetched ? PsFileReopenData(file_, info_.Path()) : PsResult::kInvalid;
}

// `frame` is the one whose time was described last, so its time is not worked out again. Only the
// fields that a frame sets are written: the rest of the post stays as it was made.
void SPlaybackReader::Keep(const SPsFrameInfo& frame) {
  time_ = described_;
  const StreamId source = info_.Source();
  post_.length = static_cast<std::uint32_t>(frame.packet.size());
  post_.data = frame.packet.data();
  post_.source =
      ProviderId(DeviceKey::Of(source), ChannelByte(source, frame.stream, frame.context)).Value();
  SFrameInfo& info = post_.payload.frame;
  info.size = TOVAK_PAYLOAD_SIZE;
  info.version = TOVAK_RECORD_VERSION;
  info.media_offset = MediaOffset(frame.packet);
  info.seconds = static_cast<std::uint32_t>(EpochSeconds(time_));
  info.milliseconds = frame.millisecond;
  info.kind =
      static_cast<std::uint8_t>(IsAudioSlot(frame.stream) ? PsFrameKind::kAudio : frame.kind);
  info.flags = frame.flags;
  // Beyond its extra data, a post holds zeros.
  const std::size_t length = frame.extra.size();
  std::ranges::copy(frame.extra, info.extra);
  if (length < info.extra_length) std::fill(info.extra + length, info.extra + info.extra_length, 0);
  info.extra_length = static_cast<std::uint8_t>(length);
}

}  // namespace brask::tovak
