#include "search/collection.h"

#include <algorithm>
#include <array>

namespace brask::tovak {
namespace {

// For each input, the copy that holds most of its frames. Of equals, the first.
class BestCopies {
 public:
  explicit BestCopies(std::span<CFileInfo> copies) {
    if (copies.size() < 2) return;
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
      if (copies[copy].LoadInfo()) Compare(copies[copy], copy);
    }
  }

  InputMasks ServedBy(std::size_t copy, std::span<const SearchKey> wanted) const {
    InputMasks inputs;
    for (const SearchKey key : wanted) {
      const Best& best = (key.IsAudio() ? audio_ : video_)[key.Input()];
      if (best.copy == copy) inputs.Add(key.IsAudio(), key.Input());
    }
    return inputs;
  }

 private:
  struct Best {
    std::size_t copy = 0;
    std::uint32_t frames = 0;
  };

  void Compare(const CFileInfo& file, std::size_t copy) {
    for (unsigned index = 0; index < kSlots; ++index) {
      const SFileStreamInfo& stream = file.Stream(index);
      Best& best = (IsAudioSlot(index) ? audio_ : video_)[stream.input % kSearchInputs];
      if (stream.count > best.frames) best = {copy, stream.count};
    }
  }

  std::array<Best, kSearchInputs> video_;
  std::array<Best, kSearchInputs> audio_;
};

}  // namespace

Collection::Collection(const SearchRequest& request, TimeWindow window)
    : request_(request), window_(window), unanswered_(request.frame_requests) {
  for (const SearchKey input : request.inputs) findings_.streams.try_emplace(input);
}

// Sampling and frame requests only move forward, so recordings are taken in the order in which they
// were opened. That is not the order of their names: alternative names are listed last, and both
// passes of a repeated hour share their directories. There, equal names on two drives may even be
// two recordings.
void Collection::Examine(const HourFiles& files) {
  for (const auto& [name, drives] : files.Names()) {
    if (!name.valid || WantedOf(name.source).empty()) continue;
    for (const std::size_t drive : drives) {
      auto file = Locate(files.PathOf(name, drive));
      if (file) located_[{file->OpeningTime(), names_met_}].push_back(std::move(*file));
    }
    ++names_met_;
  }
  ExamineOpenedBefore(PossibleTimes::Of(files.Hour() + std::chrono::hours{1}).earliest);
}

Findings Collection::Finish() {
  ExamineOpenedBefore(WallSeconds::max());
  return std::move(findings_);
}

void Collection::ExamineOpenedBefore(WallSeconds time) {
  while (!located_.empty() && located_.begin()->first.first < time) {
    ExamineRecording(located_.extract(located_.begin()).mapped());
  }
}

// The wanted inputs of that stream's device and context, whose keys are adjacent.
std::span<const SearchKey> Collection::WantedOf(StreamId source) const {
  const auto& inputs = request_.inputs;
  const auto first = std::ranges::lower_bound(inputs, SearchKey(source, /*audio=*/false, 0));
  const auto of_source = [&](SearchKey key) { return key.SharesDeviceWith(source); };
  return {first, std::find_if_not(first, inputs.end(), of_source)};
}

// The recording at `path`, with its opening time known, unless it is outside the window.
std::optional<CFileInfo> Collection::Locate(std::string path) const {
  CFileInfo file;
  if (!file.SetPath(std::move(path)) || file.IsOutsideHourWindow(window_)) return std::nullopt;
  if (!file.IsOpeningTimeKnown() && (!file.LoadInfo() || file.IsOutsideHourWindow(window_))) {
    return std::nullopt;
  }
  return file;
}

void Collection::ExamineRecording(Copies& copies) {
  const auto wanted = WantedOf(copies.front().Source());
  const BestCopies best(copies);
  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    const InputMasks inputs = best.ServedBy(copy, wanted);
    if (!inputs.Empty()) ExamineCopy(copies[copy], inputs);
  }
}

void Collection::ExamineCopy(CFileInfo& file, InputMasks inputs) {
  const auto requests = PendingRequests(file.Source(), inputs);
  if (!requests && !request_.frame_requests.empty()) return;
  if (request_.type == SearchType::kSummary) {
    AddSummary(file);
  } else {
    AddVideo(file, inputs, requests ? &*requests : nullptr);
  }
}

// Nothing when none of the video inputs has a request left.
std::optional<RequestQueues> Collection::PendingRequests(StreamId source, InputMasks inputs) {
  RequestQueues queues{};
  for (const SearchKey key : WantedOf(source)) {
    if (key.IsAudio() || !inputs.Has(/*is_audio=*/false, key.Input())) continue;
    const auto entry = unanswered_.find(key);
    if (entry != unanswered_.end() && !entry->second.empty()) queues[key.Input()] = &entry->second;
  }
  return queues != RequestQueues{} ? std::optional(queues) : std::nullopt;
}

void Collection::AddSummary(CFileInfo& file) {
  if (const auto clips = file.GetClips(request_.period.resolution)) {
    SearchBase::MergeClipRanges(file, *clips, request_.period, findings_.streams);
  }
}

// No path can be queued twice: each directory is met once, and each input has one best copy.
void Collection::AddVideo(CFileInfo& file, InputMasks inputs, const RequestQueues* requests) {
  if (file.IsOutsideNextSlot(request_.period, slot_)) return;
  if (!file.GetFrameList(inputs, request_.period, slot_, requests)) return;
  SearchBase::MergeStreamSummary(file, request_.period, findings_.streams);
  if (!file.Frames().streams.empty()) findings_.playback.push_back(std::move(file));
}

}  // namespace brask::tovak
