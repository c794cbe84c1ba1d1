// Searches through the built library, from Read to the completion, with the page cache warm.

#include <fcntl.h>

#include <array>
#include <cstdlib>

#include "base/directory.h"
#include "base/text.h"
#include "bench/suites.h"
#include "container/ps_file.h"
#include "store/file_system_base.h"
#include "tools/host/camera.h"
#include "tools/host/host.h"

namespace brask::tovak::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using standin::Camera;
using standin::SearchType;

constexpr WallSeconds kDay = sys_days{2025y / June / 15};

// The shape of one recording. Its playing time is frames times interval: 900 frames at 33 ms make
// 29.7 seconds.
struct Footage {
  int frames;
  milliseconds interval;
  std::size_t frame_size;
};

std::vector<Camera> Cameras(std::uint32_t count) {
  std::vector<Camera> cameras;
  for (std::uint32_t device = 0; device < count; ++device) cameras.push_back({.device = device});
  return cameras;
}

// Record names files after this stream and ListAndReadHeads finds them by it, so both sides must
// derive it here.
StreamId StreamOf(const Camera& camera) {
  return StreamId::ForEncoder({0, camera.system, camera.device}, 0);
}

std::string Record(const std::string& drive, const Camera& camera, WallSeconds opened,
                   const Footage& footage) {
  std::string path = FileSystemBase::MakeRecordFileName(drive, opened, StreamOf(camera), true);
  std::array<SPsStreamDesc, kPsStreamCount> streams{};
  streams[0].stream_id = 0xE0;
  const std::vector<std::uint8_t> media(footage.frame_size, 0x55);
  // All frames point at the same bytes, so `media` has to outlive the write below.
  std::vector<SPsFrameInfo> frames(footage.frames, {.payload = media});
  for (int number = 0; number < footage.frames; ++number) {
    frames[number].kind = number % 30 == 0 ? PsFrameKind::kI : PsFrameKind::kP;
    // Shifting each camera by its device number in milliseconds keeps frames of different cameras
    // from sharing a time. At 33 ms, frame n of camera 31 falls at 33n + 31, just before frame n +
    // 1 of camera 0 at 33n + 33, so 32 merged cameras play strictly in turn.
    PsFileSetFrameTime(frames[number],
                       opened + number * footage.interval + milliseconds{camera.device});
  }
  SPsFile file;
  PsWriteRoom room;
  Require(PsFileCreate(file, path, {StreamId::kEncoderBase}, streams) == PsResult::kOk &&
              PsFileWriteFrames(file, frames, room).result == PsResult::kOk,
          "to write " + path);
  return path;
}

// Times the second of two searches by a module that has only `drive`.
Trial Searching(const std::string& drive, const std::string& request, std::size_t frames,
                std::size_t least_result_size) {
  // Captures by value, since the trial is called after this function has returned and its
  // parameters are gone.
  return [=] {
    ::setenv("QARV_MNT_PATH", drive.c_str(), 1);
    standin::Host host({});
    host.Open();
    host.Sync();
    const auto search = [&] {
      std::size_t played = 0;
      std::size_t result_size = 0;
      host.Search(request, standin::Host::kRequester, [&](const SHostEventRecord& post) {
        // Posts without content are left out of the count, which must match `frames` exactly. With
        // `frames` at 0, a single frame with content fails the trial.
        if (post.type == TOVAK_TYPE_SEARCH_FRAME && post.length != 0) ++played;
        if (post.type == TOVAK_TYPE_SEARCH_RESULT) result_size = post.length;
        return 0;
      });
      Require(played == frames && result_size >= least_result_size, "a full answer");
    };
    // Not timed: it fills the caches of the new module and of the system. It has to pass the same
    // check as the timed search.
    search();
    return Time(search);
  };
}

// The baseline of Playback: packet 0 of every file, then packet 1 of every file, which is the
// order in which the merged frames fall due.
void ReadInTurn(const std::vector<std::string>& paths, const Footage& footage) {
  std::vector<FileDescriptor> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back(FileDescriptor::Open(path, O_RDONLY));
  // Leaves no room for padding, so the offsets below hold only when the payload fills its packet.
  // Packets are padded to a multiple of 32 bytes, and 14 * 1024 is 448 * 32.
  std::vector<char> packet(kPsPacketHeaderSize + footage.frame_size);
  bool complete = true;
  for (std::int64_t number = 0; number < footage.frames; ++number) {
    const std::int64_t offset = kPsDataStart + number * std::ssize(packet);
    for (const FileDescriptor& file : files) {
      complete &= file.ReadAt(offset, packet.data(), packet.size()) == packet.size();
    }
  }
  Require(complete, "whole packets");
}

Result Playback(const std::string& drive) {
  constexpr Footage kFootage{.frames = 900, .interval = 33ms, .frame_size = 14 * 1024};
  const auto cameras = Cameras(32);
  std::vector<std::string> paths;
  paths.reserve(cameras.size());
  for (const Camera& camera : cameras) paths.push_back(Record(drive, camera, kDay, kFootage));
  // One minute covers the 29.7 seconds of each recording, so the search has to play all 32 * 900 =
  // 28,800 frames.
  const std::string request =
      SearchXml(SearchType::kVideo, cameras, EpochSeconds(kDay), EpochSeconds(kDay + 1min));
  return SpeedAtLeast(0.9, "playback of 32 merged cameras, 14 KB frames",
                      Searching(drive, request, paths.size() * kFootage.frames, 0),
                      [&] { return Time([&] { ReadInTurn(paths, kFootage); }); });
}

void RecordDay(const std::string& drive, const std::vector<Camera>& cameras) {
  // Frames close enough to form one clip, and few enough to keep the archive small.
  constexpr Footage kFootage{.frames = 30, .interval = 1s, .frame_size = 32};
  // Recordings follow each other without a gap in their opening times, and every camera has one
  // for each span of the day.
  for (WallSeconds opened = kDay; opened < kDay + 24h; opened += kRecordingSpan) {
    for (const Camera& camera : cameras) Record(drive, camera, opened, kFootage);
  }
}

// Fills `days` of June around kDay with links to the recordings of `from`.
void LinkDays(const std::string& from, const std::string& drive, int days) {
  for (int hour = 0; hour < days * 24; ++hour) {
    const std::string source = from + HourDirectory(kDay + hours{hour % 24});
    // For 30 days the shift is 360 hours: hour 0 lands 15 days before kDay, hour 360 on kDay
    // itself and hour 719 on the last hour of the 14th day after it.
    const std::string target = drive + HourDirectory(kDay + hours{hour - days / 2 * 24});
    fs::create_directories(target);
    // Hard links need both trees on one file system. The links share their data, and so its cached
    // pages, with the originals; what grows is the number of directories and names.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  }
}

// `size` may be at most kPsDataStart, the length of the buffer.
void ReadHead(const std::string& path, std::size_t size) {
  std::array<char, kPsDataStart> head;
  Require(FileDescriptor::Open(path, O_RDONLY).ReadAt(0, head.data(), size) == size, "a header");
}

void ListAndReadHeads(const std::string& drive, StreamId stream) {
  constexpr std::size_t kIndexHeadSize = 1088;
  // Data files end in the stream's eight hex digits and the extension, so this picks one camera's
  // files and skips the indexes, which are reached through their data files.
  const std::string ending = Format("%08X%s", stream.Value(), kDataExtension);
  for (WallSeconds hour = kDay; hour < kDay + 24h; hour += 1h) {
    const std::string directory = drive + HourDirectory(hour);
    // The listing lives as long as the loop over one hour, which ends when Next has no further
    // entry.
    for (Directory listing(directory); const auto entry = listing.Next();) {
      if (!entry->name.ends_with(ending)) continue;
      const std::string path = directory + std::string(entry->name);
      ReadHead(path, kPsDataStart);
      ReadHead(IndexPathOf(path), kIndexHeadSize);
    }
  }
}

}  // namespace

std::vector<Result> Search(const fs::path& scratch) {
  const std::string one_day = scratch / "day/0/";
  const std::string thirty_days = scratch / "month/0/";
  const auto cameras = Cameras(64);
  // Must come before LinkDays, which copies the hour directories of this day.
  RecordDay(one_day, cameras);
  LinkDays(one_day, thirty_days, 30);

  // The period keeps clear of the neighbouring days, which only the larger archive has.
  const std::string request =
      SearchXml(SearchType::kSummary, std::span(cameras).subspan(20, 1),
                EpochSeconds(kDay + kRecordingSpan), EpochSeconds(kDay + 24h - kRecordingSpan));
  // A lower limit of 17,280 for the length of the result, so that a nearly empty answer cannot
  // pass for a fast one.
  constexpr std::size_t kResultSize = 24 * 12 * 60;
  const Trial summary = Searching(one_day, request, 0, kResultSize);
  // Reads the heads of camera 20, the same one that the request picks with subspan(20, 1).
  const Trial bare = [&] {
    return Time([&] { ListAndReadHeads(one_day, StreamOf(cameras[20])); });
  };
  // `summary` is the subject of the second result and the baseline of the third, where it is timed
  // anew in turn with the larger archive.
  return {Playback(scratch / "playback/0/"),
          TimeAtMost(1.25, "summary of one camera among 64 over 24 hours", summary, bare),
          TimeAtMost(1.2, "that summary in 30 days against one day",
                     Searching(thirty_days, request, 0, kResultSize), summary)};
}

}  // namespace brask::tovak::bench
