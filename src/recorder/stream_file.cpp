#include "recorder/stream_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/log.h"
#include "recorder/descriptions.h"
#include "store/file_system_base.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

constexpr int kReservedGB = 1;

// Whatever the host's umask, other programs may read recordings.
void MakeReadable(const SPsFile& file, const std::string& path) {
  constexpr mode_t kMode = 0644;
  if (const int error = PsFileChmodData(file, kMode)) {
    Log(LogLevel::kWarning, "Change access mode error %d for %s", error, path.c_str());
  }
  if (const int error = PsFileChmodIndex(file, kMode)) {
    Log(LogLevel::kWarning, "Change access mode error %d for %si", error, path.c_str());
  }
}

unsigned CountUsed(std::span<const SStreamChannel> channels) {
  return static_cast<unsigned>(std::ranges::count_if(channels, &SStreamChannel::IsUsed));
}

}  // namespace

void StreamFile::StartFile(std::uint8_t kind_byte, const StreamChannels& channels) {
  if (file_.IsOpen() || services_.eventer.IsStopping()) return;
  if (const std::string volume = ChooseVolume(); !volume.empty()) {
    OpenFile(volume, kind_byte, channels);
  }
}

std::string StreamFile::ChooseVolume() {
  std::string volume = services_.file_system.GetRecordVolume(services_.reservations, kReservedGB);
  const bool was_failing = std::exchange(volume_failing_, volume.empty());
  if (volume_failing_) ++services_.stats.minute.volume_failures;
  if (volume_failing_ && !was_failing) {
    Log(LogLevel::kWarning, "system %08X could not get record volume", id_.Value());
  } else if (was_failing && !volume_failing_) {
    Log(LogLevel::kInfo, "system %08X got a record volume", id_.Value());
  }
  return volume;
}

void StreamFile::OpenFile(const std::string& volume, std::uint8_t kind_byte,
                          const StreamChannels& channels) {
  const auto create = [&, streams = DescribeStreams(channels)] {
    const WallSeconds now = services_.clock.WallInSeconds();
    path_ = FileSystemBase::MakeRecordFileName(volume, now, id_, false);
    if (!services_.file_system.CreateHourDirectory(volume, now)) return PsResult::kOpenFailed;
    return PsFileCreateNew(file_, path_, {.stream_kind = kind_byte}, streams);
  };
  PsResult result = create();
  // The clean-up may have removed the new hour directory while it was still empty.
  if (result == PsResult::kOpenFailed) result = create();

  const bool was_failing = std::exchange(start_failing_, result != PsResult::kOk);
  if (start_failing_) {
    ++services_.stats.open_failures;
    if (was_failing) return;
    Log(LogLevel::kError, "Start %s error %d", path_.c_str(), ToInt(result));
    services_.file_system.TestDriveOf(path_);
    return;
  }

  opened_ = services_.clock.Steady();
  services_.reservations.Add({path_, volume, kReservedGB});
  MakeReadable(file_, path_);
  const std::span slots{channels};
  Log(LogLevel::kInfo, "Opened %s [channels v:%u a:%u]", path_.c_str(),
      CountUsed(slots.first(kVideoSlots)), CountUsed(slots.subspan(kVideoSlots)));
  if (was_failing) Log(LogLevel::kInfo, "Started %s", path_.c_str());
}

SPsRunResult StreamFile::WriteFramesToFile(unsigned slot, const SStreamChannel& channel,
                                           std::span<const SCachedFrame> frames) {
  if (!file_.IsOpen()) return {};
  std::vector<SPsFrameInfo>& run = services_.frame_run;
  run.clear();
  for (const SCachedFrame& frame : frames) run.push_back(DescribeFrame(slot, channel, frame));

  const SPsRunResult written = PsFileWriteFrames(file_, run, services_.write_room);
  MarkRecording(frames.first(written.written));
  return written;
}

void StreamFile::CloseAfterError(PsResult error) {
  ++services_.stats.minute.store_failures;
  const std::string path = Release();
  Log(LogLevel::kError, "Closed %s - psfile write error %d.", path.c_str(), ToInt(error));
  services_.file_system.TestDriveOf(path);
}

// An alarm reports the first frame that is written for it and keeps the time of the last, so the
// frames in between need not be told.
void StreamFile::MarkRecording(std::span<const SCachedFrame> written) {
  for (std::size_t n = 0; n < written.size(); ++n) {
    const ProviderId provider = written[n].provider;
    const bool first = n == 0 || written[n - 1].provider != provider;
    const bool last = n + 1 == written.size() || written[n + 1].provider != provider;
    if (first || last) services_.alarms.SetRecording(provider, id_, written[n].time, path_);
  }
}

void StreamFile::RollIfOld() {
  if (!file_.IsOpen() || services_.clock.Steady() - opened_ < kRecordingSpan) return;
  ++services_.stats.file_rolls;
  CloseFile();
}

void StreamFile::CloseFile() {
  if (!file_.IsOpen()) return;
  const std::uint32_t frames = PsFileGetFrameCount(file_, kPsWholeRecording);
  const std::size_t clips = file_.ClipCount();
  Log(LogLevel::kInfo, "Closed %s [frames:%u, clips:%zu]", Release().c_str(), frames, clips);
}

// The recording is complete by the time the host hears of it.
std::string StreamFile::Release() {
  std::string path = std::exchange(path_, {});
  PsFileClose(file_);
  services_.reservations.Remove(path);
  services_.alarms.ClearRecording(id_, path);
  return path;
}

}  // namespace brask::tovak
