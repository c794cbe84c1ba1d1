// The operations that read frames and clips.

#include <algorithm>
#include <utility>

#include "container/open_recording.h"
#include "container/ps_file.h"

namespace brask::tovak {
namespace {

// `packet` holds the whole of the described frame's packet.
void TakePacket(std::span<const std::uint8_t> packet, SPsFrameInfo& frame) {
  // Both are views: the packet into the bytes given, the extra data into the caller's buffer. They
  // last no longer than that memory.
  frame.packet = ps::WithoutPadding(packet);
  frame.extra = ps::DecodeExtra(frame.packet, frame.extra_buffer);
}

// `frame` has been described.
PsResult ReadDescribedPacket(const ps::Recording& recording, SPsFrameInfo& frame) {
  // Cleared first, so that a failure leaves no view of an earlier packet.
  frame.packet = frame.extra = {};
  if (frame.packet_buffer.empty()) return PsResult::kOk;
  // A packet shorter than its header cannot be valid. The buffer must hold the padding too, which
  // is cut off only after the read.
  if (frame.size < kPsPacketHeaderSize || frame.size > frame.packet_buffer.size()) {
    return PsResult::kInvalid;
  }
  const auto packet = frame.packet_buffer.first(frame.size);
  if (recording.data.ReadAt(frame.offset, packet.data(), packet.size()) != packet.size()) {
    return PsResult::kReadFailed;
  }
  TakePacket(packet, frame);
  return PsResult::kOk;
}

// Describes before it reads, so offset and size are set even on failure, and a caller whose buffer
// was too small can read `frame.size` and try again.
PsResult ReadPacket(const ps::Recording& recording, const ps::SPsFrameRecord& record,
                    SPsFrameInfo& frame) {
  recording.Describe(record, frame);
  return ReadDescribedPacket(recording, frame);
}

}  // namespace

PsResult PsFileReadFrame(SPsFile& file, SPsFrameInfo& frame) {
  if (!file.IsOpen()) return PsResult::kInvalid;
  ps::Reader& reader = file.state->GetReader();
  ps::SPsFrameRecord record;
  // The ordinal counts all frames in the one case and those of a single stream in the other.
  const PsResult result = frame.stream == kPsWholeRecording
                              ? reader.Find(frame.ordinal, record)
                              : reader.FindInStream(frame.stream, frame.ordinal, record);
  return result == PsResult::kOk ? ReadPacket(file.state->recording, record, frame) : result;
}

PsResult PsFileReadFrameOfSet(SPsFile& file, SPsFrameInfo& frame, PsStreamSet set) {
  // Also covers a closed file, whose count is 0, before the state is used.
  if (frame.ordinal >= PsFileCountFrames(file, set)) return PsResult::kInvalid;
  ps::Reader& reader = file.state->GetReader();
  ps::SPsFrameRecord record;
  const PsResult result = reader.FindInSet(ps::StreamMask(set), frame.ordinal, record);
  if (result != PsResult::kOk) return result;
  // The count of passed frames includes the one just found: if it is the third of its stream, 3
  // gives ordinal 2. This happens before the packet is read, so after a failed read a retry must
  // set the ordinal within the set again.
  frame.ordinal = reader.Passed(record.stream) - 1;
  return ReadPacket(file.state->recording, record, frame);
}

std::vector<std::uint8_t> PsReadAheadBlocks::Take() {
  const std::lock_guard lock(mutex_);
  // The first take allocates 32 blocks of 128 KiB, 4 MiB in all. An empty `idle_` cannot stand for
  // "not made yet", as it also means that every block is lent.
  if (!made_) {
    made_ = true;
    idle_.assign(kCount, std::vector<std::uint8_t>(PsReadAhead::kBlockSize));
  }
  if (idle_.empty()) return {};
  std::vector<std::uint8_t> block = std::move(idle_.back());
  idle_.pop_back();
  return block;
}

void PsReadAheadBlocks::Give(std::vector<std::uint8_t> block) {
  const std::lock_guard lock(mutex_);
  // Needs no new allocation for a lent block, because pop_back keeps the vector's capacity.
  idle_.push_back(std::move(block));
}

// May hand a block back, so the PsReadAheadBlocks must outlive this object.
PsReadAhead::~PsReadAhead() { ReturnBlock(); }

void PsReadAhead::ReturnBlock() {
  // Leaves `bytes_` empty for sure, so the next read sees that it needs room. Memory of its own is
  // kept.
  if (lent_) blocks_->Give(std::exchange(bytes_, {}));
  lent_ = false;
}

// Gives back a lent block before it takes or grows anything, so a lent block is never resized and
// returns at its full size.
void PsReadAhead::MakeRoom(std::size_t size) {
  ReturnBlock();
  if (size <= kBlockSize && blocks_ != nullptr) {
    if (std::vector<std::uint8_t> block = blocks_->Take(); !block.empty()) {
      bytes_ = std::move(block);
      lent_ = true;
      return;
    }
  }
  bytes_.resize(size);
}

std::span<const std::uint8_t> PsReadAhead::Read(const FileDescriptor& data, std::int64_t offset,
                                                std::size_t size) {
  const std::int64_t end = start_ + static_cast<std::int64_t>(held_);
  const auto length = static_cast<std::int64_t>(size);
  // What is held is known by offset alone, not by file. After PsFileReopenData the caller must
  // call Clear, or bytes of the old file could be answered.
  if (offset >= start_ && offset + length <= end) return {bytes_.data() + (offset - start_), size};
  // A packet that begins among the bytes held, or after a gap no longer than itself, goes on from
  // them: most of a block read from there will be played.
  const bool onward = held_ != 0 && offset >= start_ && offset - end <= length;
  // With bytes 0 to 131071 held, a 4000-byte packet at 130000 reads a new block from there. One at
  // 140000 lies 8928 bytes past the end, more than its own size, and is read alone, as is the
  // first packet or one further back.
  const std::size_t wanted = onward ? std::max(size, kBlockSize) : size;
  if (bytes_.size() < wanted) MakeRoom(wanted);
  start_ = offset;
  // Near the end of the file a block comes up short, which is no failure as long as it covers
  // `size`. A shorter answer tells the caller that the packet is incomplete.
  held_ = data.ReadAt(offset, bytes_.data(), wanted);
  return {bytes_.data(), std::min(held_, size)};
}

PsResult PsFileReadDescribedPacket(SPsFile& file, SPsFrameInfo& frame, PsReadAhead& ahead) {
  frame.packet = frame.extra = {};
  if (!file.IsOpen()) return PsResult::kInvalid;
  // No caller's buffer bounds the size here, so the format's maximum limits what `ahead` may
  // allocate.
  if (frame.size < kPsPacketHeaderSize || frame.size > kPsMaxPacketSize) return PsResult::kInvalid;
  const auto packet = ahead.Read(file.state->recording.data, frame.offset, frame.size);
  if (packet.size() != frame.size) return PsResult::kReadFailed;
  TakePacket(packet, frame);
  return PsResult::kOk;
}

std::uint32_t PsFileGetSetPosition(const SPsFile& file, PsStreamSet set) {
  if (!file.IsOpen() || !file.state->reader) return 0;
  const std::uint32_t passed = file.state->reader->Passed(ps::StreamMask(set));
  // The position is that of the frame found last: 5 passed give 4. It is 0 both before the first
  // frame and on it.
  return passed != 0 ? passed - 1 : 0;
}

PsResult PsFileReadClip(SPsFile& file, std::uint32_t number, SPsClipInfo& clip) {
  if (!file.IsOpen()) return PsResult::kInvalid;
  ps::SPsClipRecord record;
  const PsResult result = file.state->GetReader().FindClip(number, record);
  // On failure `clip` keeps its old contents.
  if (result != PsResult::kOk) return result;
  clip = {record.stream, record.flags, ps::BreakDown(record.period.first),
          ps::BreakDown(record.period.last)};
  return PsResult::kOk;
}

// A closed or empty recording gives 0. Otherwise the frames are described one by one from the
// start, without a packet buffer, so the data file is not read but the cost grows with the ordinal
// reached.
std::uint32_t PsFileFindKeyFrame(SPsFile& file, std::int64_t utc_seconds) {
  const auto range = PsFileGetTimeRange(file, kPsWholeRecording);
  if (!range || utc_seconds < PsFileFrameTime(range->first)) return 0;
  const std::uint32_t count = PsFileGetFrameCount(file, kPsWholeRecording);
  if (utc_seconds > PsFileFrameTime(range->last)) return count;

  std::uint32_t key_frame = 0;
  for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) {
    SPsFrameInfo frame{.stream = kPsWholeRecording, .ordinal = ordinal};
    // A record that cannot be found is passed over and does not end the search.
    if (PsFileReadFrame(file, frame) != PsResult::kOk) continue;
    // Noted before the time is compared, so an I-frame at the wanted second is itself the answer.
    // With I, P, I, P at seconds 10 to 13, both 12 and 13 give ordinal 2.
    if (frame.kind == PsFrameKind::kI) key_frame = ordinal;
    if (PsFileFrameTime(frame) >= utc_seconds) return key_frame;
  }
  return count;
}

PsResult PsFileCheckFrame(SPsFile& file, std::uint32_t ordinal) {
  SPsFrameInfo frame{.stream = kPsWholeRecording, .ordinal = ordinal};
  // Without a packet buffer this only finds the offset. The start code is then read on its own,
  // which tells a packet from a hole that PsFileReadFrame would accept as zeros.
  const PsResult result = PsFileReadFrame(file, frame);
  if (result != PsResult::kOk) return result;
  std::array<std::uint8_t, ps::kStartCode.size()> code{};
  const auto size = file.state->recording.data.ReadAt(frame.offset, code.data(), code.size());
  return size == code.size() && code == ps::kStartCode ? PsResult::kOk : PsResult::kReadFailed;
}

}  // namespace brask::tovak
