/*
 * Writes recordings for tests directly through the container functions, and lists drives and
 * archives that a test has set. Footage makes the frames and WriteRecording stores them under the
 * name that the file system code builds. Failed writes throw, so a test does not go on with half a
 * recording.
 */
#include "support/recordings.h"

#include <fcntl.h>

#include <stdexcept>

#include "archiving/scanner.h"
#include "base/text.h"

namespace brask::tovak {
namespace {

void Require(bool done, const std::string& path) {
  if (!done) throw std::runtime_error("cannot write " + path);
}

std::vector<SPsStreamDesc> Streams(std::uint8_t context) {
  std::vector<SPsStreamDesc> streams;
  for (std::uint8_t input = 0; input < kVideoSlots; ++input) {
    const auto id = static_cast<std::uint8_t>(0xE0 + input);
    // The size is in units of 16 pixels: 40 x 16 = 640 and 30 x 16 = 480.
    streams.push_back({0x80 + 27, id, 40, 30, input});
  }
  for (std::uint8_t input = 0; input < kVideoSlots; ++input) {
    const auto id = static_cast<std::uint8_t>(0xC0 + input);
    streams.push_back({.stream_type = 0x90 + 5,
                       .stream_id = id,
                       .input = input,
                       .buffer_samples = 160,
                       .sample_rate = 16000});
  }
  // The loops above leave the context unset, as it is the same for video and audio.
  for (auto& stream : streams) stream.context = context;
  return streams;
}

}  // namespace

// Stream and time together tell frames apart when they are read back.
std::string TestFrame::Payload() const {
  return std::to_string(stream) + '@' + std::to_string(time.time_since_epoch().count());
}

TestFrames Footage(WallTime start, int seconds, const std::vector<std::uint16_t>& streams) {
  TestFrames frames;
  for (int second = 0; second < seconds; ++second) {
    // Chosen once per second, so the video streams get their I-frames together, at seconds 0, 4, 8
    // and so on. Footage thus starts with an I-frame on each of them.
    const auto video = second % 4 == 0 ? PsFrameKind::kI : PsFrameKind::kP;
    for (const auto stream : streams) {
      frames.push_back({stream, start + std::chrono::seconds{second},
                        IsAudioSlot(stream) ? PsFrameKind::kAudio : video});
    }
  }
  return frames;
}

std::string WriteRecording(const std::string& drive, WallSeconds opened, const TestFrames& frames,
                           StreamId source) {
  const std::string path = FileSystemBase::MakeRecordFileName(drive, opened, source, true);
  // The low two bits select the encoder: the low byte 0x80 of kTestStream gives encoder 0, while
  // `kind` keeps the whole 0x80. Other sources get 0 for both.
  const auto encoder = static_cast<std::uint8_t>(source.IsEncoder() ? source.LowByte() & 3 : 0);
  const auto kind = static_cast<std::uint8_t>(source.IsEncoder() ? source.LowByte() : 0);
  SPsFile file;
  PsWriteRoom room;
  Require(PsFileCreate(file, path, {kind}, Streams(encoder)) == PsResult::kOk, path);
  for (const TestFrame& frame : frames) {
    const std::string payload = frame.Payload();
    // With 16 slots, stream 18 belongs to input 2.
    const auto input = static_cast<std::uint8_t>(frame.stream % kVideoSlots);
    SPsFrameInfo info{frame.stream, frame.kind, frame.flags, input, encoder};
    info.payload = {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
    info.extra = frame.extra;
    PsFileSetFrameTime(info, frame.time);
    Require(PsFileWriteFrame(file, info, room) == PsResult::kOk, path);
  }
  return path;
}

void Damage(const std::string& path, std::int64_t offset, const std::string& bytes) {
  // O_WRONLY alone neither creates nor truncates, so the file must exist and the bytes around the
  // patch stay.
  Require(FileDescriptor::Open(path, O_WRONLY).WriteAt(offset, bytes.data(), bytes.size()), path);
}

// Local drives come first, then the mount paths of the archives that GetCloudDrives admits.
DriveList TestDrives::GetDrives(DriveKinds kinds, const ArchiveFilter* filter) const {
  DriveList drives = Includes(kinds, DriveKinds::kLocal) ? local : DriveList{};
  for (const auto& archive : GetCloudDrives(kinds, filter)) {
    drives.push_back(
        WithTrailingSlash(archive->GetProperties().at(qo::archiving::kFullyMountedPath)));
  }
  return drives;
}

ArchiveTargets TestDrives::GetCloudDrives(DriveKinds kinds, const ArchiveFilter* filter) const {
  ArchiveTargets targets;
  // Without kArchives the loop does not start, and the answer is empty.
  for (int id = 0; Includes(kinds, DriveKinds::kArchives) && id < std::ssize(archives); ++id) {
    if (Admits(filter, id)) targets.push_back(archives[id]);
  }
  return targets;
}

}  // namespace brask::tovak
