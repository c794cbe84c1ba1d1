#include "store/file_info.h"

#include <utility>

#include "host/log.h"
#include "store/record_file_name.h"
#include "store/record_tree.h"

namespace brask::tovak {
namespace {

// What the recorder adds to a channel's coding type to form its stream type.
constexpr unsigned kVideoTypeBase = 0x80;
constexpr unsigned kAudioTypeBase = 0x90;

// `kind` is the low byte of the id of the record stream that wrote the recording.
SFileStreamInfo Summarise(const SPsStreamDesc& stream, bool audio, std::uint8_t kind) {
  const bool of_one_input = kind < StreamId::kEncoderBase;
  const bool of_encoder = !of_one_input && kind != StreamId::kSequence;
  SFileStreamInfo info{.context = of_one_input ? kind : stream.context, .flags = stream.flags};
  info.standard =
      static_cast<std::uint8_t>(stream.stream_type - (audio ? kAudioTypeBase : kVideoTypeBase));
  info.input =
      static_cast<std::uint8_t>(stream.input + (of_encoder ? kVideoSlots * stream.context : 0));
  if (audio) {
    info.buffer_samples = stream.buffer_samples;
    info.sample_rate = stream.sample_rate;
  } else {
    info.width16 = stream.width16;
    info.height16 = stream.height16;
  }
  return info;
}

SFileStreamInfo ReadStream(const SPsFile& file, std::uint16_t index, std::uint8_t kind) {
  const std::uint32_t count = PsFileGetFrameCount(file, index);
  if (count == 0) return {};
  const auto range = PsFileGetTimeRange(file, index);
  auto stream = PsFileGetStreamInfo(file, index);
  if (!range || !stream) return {.count = count};
  if (!file.HasIndex()) {
    // Only the packets tell whose footage it is. All streams would otherwise pass for input 0.
    stream->input = range->first.input;
    stream->context = range->first.context;
  }

  SFileStreamInfo info = Summarise(*stream, IsAudioSlot(index), kind);
  info.count = count;
  info.first = SecondOf(range->first);
  info.last = SecondOf(range->last);
  return info;
}

std::optional<std::vector<SClipRange>> ReadClips(SPsFile& file) {
  std::vector<SClipRange> clips;
  for (std::uint32_t number = 0; number < file.ClipCount(); ++number) {
    SPsClipInfo clip;
    if (PsFileReadClip(file, number, clip) != PsResult::kOk) return std::nullopt;
    clips.push_back({clip.stream, clip.flags, FromEpochSeconds(MakeUtc(&clip.start)),
                     FromEpochSeconds(MakeUtc(&clip.end))});
  }
  return clips;
}

}  // namespace

bool CFileInfo::SetPath(std::string path) {
  path_ = std::move(path);
  return ParseFileName();
}

bool CFileInfo::ParseFileName() {
  const std::string_view path = path_;
  const std::size_t name_start = path.rfind('/') + 1;
  const SRecordFileName name(path.substr(name_start));
  const auto hour = HourOfDirectory(path.substr(0, name_start));
  if (!name.valid || !hour) return false;
  source_ = name.source;
  opened_ = PossibleTimes::Of(*hour + name.SinceHour());
  return true;
}

bool CFileInfo::IsOutsideWindow(WallSeconds opened, TimeWindow window) {
  return opened + kRecordingSpan < window.start || opened >= window.end;
}

bool CFileInfo::IsOutsideHourWindow(TimeWindow window) const {
  return IsOutsideWindow(opened_.earliest, window) && IsOutsideWindow(opened_.latest, window);
}

bool CFileInfo::IsOutsideNextSlot(const SearchPeriod& period, SamplingSlot slot) const {
  if (!period.IsSampled()) return false;
  const std::int64_t next_slot = slot ? *slot + 1 : 0;
  return IsOutsideHourWindow({period.start + next_slot * period.resolution, period.end});
}

bool CFileInfo::ReadPsInfo(SPsFile& file) {
  if (const PsResult result = PsFileOpen(file, path_); result != PsResult::kOk) {
    Log(LogLevel::kWarning, "ps file open %s error %d", path_.c_str(), ToInt(result));
    return false;
  }
  const auto program = PsFileGetProgramInfo(file);
  if (!program) {
    Log(LogLevel::kWarning, "ps file info %s error %d", path_.c_str(), ToInt(PsResult::kInvalid));
    return false;
  }
  ReadTimes(file);
  for (std::uint16_t index = 0; index < kSlots; ++index) {
    streams_[index] = ReadStream(file, index, program->stream_kind);
  }
  return true;
}

void CFileInfo::ReadTimes(const SPsFile& file) {
  if (const auto range = PsFileGetTimeRange(file, kPsWholeRecording)) {
    start_ = TimeOf(range->first);
    end_ = TimeOf(range->last);
  }
  const bool nearer_the_earliest = start_ - opened_.earliest < opened_.latest - start_;
  const WallSeconds opened = nearer_the_earliest ? opened_.earliest : opened_.latest;
  opened_ = {opened, opened};
}

bool CFileInfo::LoadInfo() {
  SPsFile file;
  return ReadPsInfo(file);
}

std::optional<std::vector<SClipRange>> CFileInfo::GetClips(std::chrono::seconds resolution) {
  SPsFile file;
  if (!ReadPsInfo(file)) return std::nullopt;
  const std::chrono::seconds span{EpochSeconds(end_) - EpochSeconds(start_)};
  if (file.ClipRecordSize() != 0 && resolution < span) return ReadClips(file);
  return StreamRanges();
}

std::vector<SClipRange> CFileInfo::StreamRanges() const {
  std::vector<SClipRange> ranges;
  for (std::uint8_t index = 0; index < kSlots; ++index) {
    const SFileStreamInfo& stream = streams_[index];
    if (stream.count != 0) ranges.push_back({index, stream.flags, stream.first, stream.last});
  }
  return ranges;
}

}  // namespace brask::tovak
