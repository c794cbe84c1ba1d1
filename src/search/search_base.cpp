#include "search/search_base.h"

#include "host/callback.h"
#include "search/collection.h"

namespace brask::tovak {
namespace {

using namespace std::chrono;

// North America moved its change to summer time forward in 2007. A recorder that still followed
// the old rule filed the recordings of these weeks one hour early.
bool IsInSpring2007(WallSeconds time) {
  const LocalSeconds reading = LocalReading(time);
  return reading >= local_days{2007y / March / 11} + 1h &&
         reading <= local_days{2007y / April / 1} + 3h;
}

// Null when the input is not wanted. The recording of a single input has only its first video and
// its first audio stream.
InputResults* ResultsOf(const CFileInfo& file, unsigned stream, StreamMap& streams) {
  if (!file.Source().IsEncoder() && stream % kVideoSlots != 0) return nullptr;
  const auto entry = streams.find({file.Source(), IsAudioSlot(stream), file.Stream(stream).input});
  return entry != streams.end() ? &entry->second : nullptr;
}

std::uint8_t ChannelOf(const CFileInfo& file, unsigned stream) {
  return ChannelByte(file.Source(), stream, file.Stream(stream).context);
}

}  // namespace

std::optional<Findings> SearchBase::CollectFiles(const SearchRequest& request,
                                                 const FileSystemBase& source) {
  const TimeWindow window = WindowOfFiles(request.period);
  const LocalSpan span = LocalSpan::Of(window.start - kRecordingSpan, window.end);
  Collection collection(request, window);
  LocalHour hour = floor<hours>(span.begin);
  while (const auto files =
             source.FindHourFiles(hour, span.end, request.inputs, HourNames::kOfWantedDevices)) {
    collection.Examine(*files);
    if (!Continue(HourOfDay(files->Hour()))) return std::nullopt;
    hour = files->Hour() + 1h;
  }
  return collection.Finish();
}

// A recording that was opened after the period can still begin with cached frames from within it.
TimeWindow SearchBase::WindowOfFiles(const SearchPeriod& period) const {
  const WallSeconds start = ConvertTime(period.start);
  return {IsInSpring2007(start) ? start - 1h : start, ConvertTime(period.end) + kRecordingSpan};
}

void SearchBase::MergeStreamSummary(const CFileInfo& file, const SearchPeriod& period,
                                    StreamMap& streams) {
  for (const unsigned index : file.Frames().streams) {
    InputResults* results = ResultsOf(file, index, streams);
    if (results == nullptr) continue;
    const SFileStreamInfo& stream = file.Stream(index);
    Merge(*results,
          {.bucket = (stream.first - period.start).count(),
           .channel = ChannelOf(file, index),
           .standard = stream.standard,
           .width16 = stream.width16,
           .height16 = stream.height16,
           .buffer_samples = stream.buffer_samples,
           .sample_rate = stream.sample_rate},
          {stream.first, stream.last, stream.count, stream.flags});
  }
}

void SearchBase::MergeClipRanges(const CFileInfo& file, std::span<const SClipRange> clips,
                                 const SearchPeriod& period, StreamMap& streams) {
  const seconds interval = period.resolution == 0s ? 1s : period.resolution;
  for (const SClipRange& clip : clips) {
    InputResults* results = ResultsOf(file, clip.stream, streams);
    if (results == nullptr) continue;
    Merge(
        *results,
        {.bucket = (clip.start - period.start) / interval, .channel = ChannelOf(file, clip.stream)},
        {.start = clip.start, .end = clip.end, .flags = clip.flags});
  }
}

bool SearchHelper::Continue(int /*hour_of_day*/) {
  if (requester_.Post(MakeEventRecord(TOVAK_CATEGORY_SEARCH_PROGRESS, TOVAK_TYPE_QUERY))) {
    return true;
  }
  Log(LogLevel::kTrace, "SEARCH: %08X canceled", requester_.Id());
  return false;
}

}  // namespace brask::tovak
