// Reads arbitrary bytes as a recording, and writes the packets that it finds into another one.
// An input is the size of the index (16 bits, little-endian; 0 for none), the index, and the data.

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "base/byte_order.h"
#include "container/frame_time.h"
#include "container/ps_file.h"

namespace brask::tovak {
namespace {

using View = std::span<const std::uint8_t>;

void Require(bool condition) {
  if (!condition) std::abort();
}

FileDescriptor InMemory(View content = {}) {
  FileDescriptor file(::memfd_create("recording", 0));
  Require(file && file.WriteAt(0, content.data(), content.size()));
  return file;
}

// Whatever the record says, a description holds a time of day, and its fields agree with it.
void RequireTimeOfDay(const SPsFrameInfo& frame) {
  Require(frame.ms_of_day < ps::kMsPerDay);
  const std::uint32_t seconds = (frame.hour * 60U + frame.minute) * 60U + frame.second;
  Require(seconds * 1000U + frame.millisecond == frame.ms_of_day);
}

void Query(SPsFile& file, std::uint16_t stream) {
  (void)PsFileGetStreamInfo(file, stream);
  if (const auto range = PsFileGetTimeRange(file, stream)) {
    RequireTimeOfDay(range->first);
    RequireTimeOfDay(range->last);
    (void)PsFileFrameTimeScaled(range->last, 90'000);
  }
  const std::uint32_t count = PsFileGetFrameCount(file, stream);
  for (const std::uint32_t ordinal : {count - 1, 0U, count / 2, count}) {
    SPsFrameInfo frame{.stream = stream, .ordinal = ordinal};
    if (PsFileReadFrame(file, frame) != PsResult::kOk) continue;
    Require(ordinal < count && (stream == kPsWholeRecording || frame.stream == stream));
    RequireTimeOfDay(frame);
  }
}

void ReadClips(SPsFile& file) {
  for (std::uint32_t number = 0; number <= file.ClipCount(); ++number) {
    SPsClipInfo clip;
    if (PsFileReadClip(file, number, clip) != PsResult::kOk) continue;
    Require(number < file.ClipCount() && clip.stream < kPsStreamCount);
  }
}

// The set of all streams is the whole recording.
void WalkSet(SPsFile& file, std::uint32_t count) {
  std::array<std::uint16_t, kPsStreamCount> all;
  std::iota(all.begin(), all.end(), 0);
  Require(PsFileCountFrames(file, all) == count);
  for (const std::uint32_t ordinal : {count / 2, count - 1, 0U}) {
    SPsFrameInfo of_half{.ordinal = ordinal / 2};
    (void)PsFileReadFrameOfSet(file, of_half, std::span(all).first(kPsFirstAudioStream));
    SPsFrameInfo of_set{.ordinal = ordinal};
    if (PsFileReadFrameOfSet(file, of_set, all) != PsResult::kOk) continue;
    SPsFrameInfo of_whole{.stream = kPsWholeRecording, .ordinal = ordinal};
    Require(PsFileReadFrame(file, of_whole) == PsResult::kOk && of_whole.offset == of_set.offset);
    (void)PsFileFindKeyFrame(file, PsFileFrameTime(of_set));
  }
}

void CopyPackets(SPsFile& file, std::uint32_t count, std::size_t data_size) {
  SPsFile copy;
  PsWriteRoom room;
  Require(PsFileCreateFromHandles(copy, InMemory(), InMemory(), {},
                                  std::array<SPsStreamDesc, kPsStreamCount>{}) == PsResult::kOk);
  for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) {
    (void)PsFileCheckFrame(file, ordinal);
    SPsFrameInfo frame{.stream = kPsWholeRecording, .ordinal = ordinal};
    if (PsFileReadFrame(file, frame) != PsResult::kOk) continue;
    // No larger than need be, so that the sanitizer sees every step past the end.
    std::vector<std::uint8_t> packet(std::min<std::size_t>(frame.size, data_size + 1));
    std::vector<std::uint8_t> extra(ordinal % 2 == 0 ? 128 : 5);
    frame.packet_buffer = packet;
    frame.extra_buffer = extra;
    if (packet.empty() || PsFileReadFrame(file, frame) != PsResult::kOk) continue;
    Require(frame.packet.size() >= kPsPacketHeaderSize && frame.packet.size() <= frame.size);
    Require(PsFileWriteFrame(copy, frame, room) != PsResult::kWriteFailed);
  }
}

void Examine(View index, View data) {
  SPsFile file;
  auto index_file = index.empty() ? FileDescriptor() : InMemory(index);
  if (PsFileOpenFromHandles(file, InMemory(data), std::move(index_file), 0, 0) != PsResult::kOk) {
    return Require(!file.IsOpen());
  }
  const std::uint32_t count = PsFileGetFrameCount(file, kPsWholeRecording);
  // An index that lost part of its header is set aside, and the packets are counted instead.
  Require(count <= (file.HasIndex() ? index : data).size() / 32);
  Require(file.ClipCount() <= index.size() / 16);

  (void)PsFileGetProgramInfo(file);
  for (std::uint16_t stream = 0; stream <= kPsStreamCount; ++stream) Query(file, stream);
  Query(file, kPsWholeRecording);
  ReadClips(file);
  WalkSet(file, count);
  CopyPackets(file, count, data.size());
}

}  // namespace
}  // namespace brask::tovak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span files(data + 2, size - 2);
  const auto index_size =
      std::min<std::size_t>(brask::tovak::LoadLittle<std::uint16_t>(data), files.size());
  brask::tovak::Examine(files.first(index_size), files.subspan(index_size));
  return 0;
}
