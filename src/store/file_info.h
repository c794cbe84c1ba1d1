#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/local_time.h"
#include "container/ps_file.h"
#include "store/search_terms.h"

namespace brask::tovak {

[[nodiscard]] inline WallTime TimeOf(const SPsFrameInfo& frame) {
  return WallTime{std::chrono::milliseconds{PsFileFrameTimeScaled(frame, std::milli::den)}};
}
[[nodiscard]] inline WallSeconds SecondOf(const SPsFrameInfo& frame) {
  return FromEpochSeconds(PsFileFrameTime(frame));
}

// One stream of a recording. After GetFrameList, the times and the count of a selected stream are
// those of its frames to play.
struct SFileStreamInfo {
  WallSeconds first;
  WallSeconds last;
  std::uint32_t count = 0;  // With 0 frames in the recording the other fields are not read.
  std::uint8_t standard = 0;
  std::uint8_t width16 = 0;  // video
  std::uint8_t height16 = 0;
  std::uint8_t context = 0;
  std::uint8_t input = 0;
  std::uint8_t flags = 0;
  std::uint16_t buffer_samples = 0;  // audio
  std::uint16_t sample_rate = 0;
};

using StreamInfos = std::array<SFileStreamInfo, kSlots>;

struct SClipRange {
  std::uint8_t stream;
  std::uint8_t flags;
  WallSeconds start;
  WallSeconds end;
};

// The frames to play. An ordinal numbers the frames of `streams` together, in write order.
struct FrameList {
  [[nodiscard]] bool Wants(std::uint32_t position, unsigned stream) const {
    return position >= first_wanted[stream] && position < first_unwanted[stream].value_or(end);
  }

  std::vector<std::uint16_t> streams;
  // Playback counts from `start` up to `end`: through `ordinals` or, without any, the ordinals
  // themselves.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::vector<std::uint32_t> ordinals;
  // By stream: its frames outside these ordinals are left out.
  std::array<std::uint32_t, kSlots> first_wanted{};
  std::array<std::optional<std::uint32_t>, kSlots> first_unwanted{};
};

// One recording as a search sees it. It holds no file open between calls. An operation that cannot
// open the recording logs why.
class CFileInfo {
 public:
  // False unless the path ends like that of a recording in the record tree.
  [[nodiscard]] bool SetPath(std::string path);

  // In the hour that local time repeats, a path stands for two times. Reading the recording
  // settles which is meant.
  [[nodiscard]] bool IsOpeningTimeKnown() const { return opened_.earliest == opened_.latest; }
  [[nodiscard]] WallSeconds OpeningTime() const { return opened_.earliest; }

  // Whether a recording opened at that time can hold nothing of the window.
  [[nodiscard]] static bool IsOutsideWindow(WallSeconds opened, TimeWindow window);
  // The same of this recording, for every time that its path may stand for.
  [[nodiscard]] bool IsOutsideHourWindow(TimeWindow window) const;
  // Whether it can add nothing to what has been sampled up to `slot`.
  [[nodiscard]] bool IsOutsideNextSlot(const SearchPeriod& period, SamplingSlot slot) const;

  // Reads the times and streams of the recording. ReadPsInfo leaves it open in `file`.
  [[nodiscard]] bool ReadPsInfo(SPsFile& file);
  [[nodiscard]] bool LoadInfo();

  // Its clips, or one range per stream when the resolution is too coarse to tell clips apart.
  [[nodiscard]] std::optional<std::vector<SClipRange>> GetClips(std::chrono::seconds resolution);

  // Chooses the frames of `inputs` to play: those that answer `requests`, which it consumes;
  // without requests, samples or all frames of the period. False when the recording is not to be
  // played. One that turns out damaged leaves `slot` and `requests` as they were.
  [[nodiscard]] bool GetFrameList(InputMasks inputs, const SearchPeriod& period, SamplingSlot& slot,
                                  const RequestQueues* requests);

  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] StreamId Source() const { return source_; }
  // Of its first and last frame.
  [[nodiscard]] WallTime Start() const { return start_; }
  [[nodiscard]] WallTime End() const { return end_; }
  [[nodiscard]] const SFileStreamInfo& Stream(unsigned index) const { return streams_.at(index); }
  [[nodiscard]] const FrameList& Frames() const { return frames_; }

 private:
  bool ParseFileName();
  void ReadTimes(const SPsFile& file);
  std::vector<SClipRange> StreamRanges() const;

  // frame_list.cpp
  void SelectStreams(InputMasks inputs, TimeWindow window);
  bool ListAllFrames(SPsFile& file, TimeWindow window);
  bool ListSamples(SPsFile& file, const SearchPeriod& period, SamplingSlot& slot);
  bool ListRequested(SPsFile& file, const RequestQueues& requests);

  std::string path_;
  StreamId source_;
  PossibleTimes opened_;
  WallTime start_ = FromEpochSeconds(std::numeric_limits<std::int32_t>::max());
  WallTime end_;
  StreamInfos streams_{};
  FrameList frames_;
};

}  // namespace brask::tovak
