// Chooses the frames of a recording that a video search plays. Only the index is read.

#include <algorithm>

#include "store/file_info.h"

namespace brask::tovak {
namespace {

struct IndexedFrame {
  std::uint32_t ordinal;  // within the set
  std::uint32_t stream_ordinal;
  std::uint16_t stream;
  bool is_key;
  WallSeconds time;
};

// The frames of a set of streams, in write order.
class FrameWalk {
 public:
  FrameWalk(SPsFile& file, PsStreamSet set)
      : file_(file), set_(set), count_(PsFileCountFrames(file, set)) {}

  // Nothing at the end, and from a frame that cannot be read on.
  std::optional<IndexedFrame> Next() {
    if (next_ == count_ || failed_) return std::nullopt;
    frame_.ordinal = next_;
    failed_ = PsFileReadFrameOfSet(file_, frame_, set_) != PsResult::kOk;
    if (failed_) return std::nullopt;
    return IndexedFrame{next_++, frame_.ordinal, frame_.stream, StandsAlone(frame_.kind),
                        SecondOf(frame_)};
  }

  std::uint32_t Position() const { return next_; }
  std::uint32_t Count() const { return count_; }
  bool Failed() const { return failed_; }

 private:
  SPsFile& file_;
  PsStreamSet set_;
  std::uint32_t count_;
  std::uint32_t next_ = 0;
  bool failed_ = false;
  SPsFrameInfo frame_;
};

// Marks off requests, but takes them from their queues only when told to.
class RequestTally {
 public:
  explicit RequestTally(const RequestQueues& queues) : queues_(queues) {
    for (const RequestQueue* queue : queues) open_ += queue != nullptr ? queue->size() : 0;
  }

  // Marks the input's requests up to `time`. False when there were none.
  bool MarkUpTo(unsigned input, WallSeconds time) {
    const RequestQueue* queue = queues_[input % kSearchInputs];
    std::size_t& marked = marked_[input % kSearchInputs];
    const std::size_t before = marked;
    while (queue != nullptr && marked < queue->size() && (*queue)[marked] <= time) ++marked;
    open_ -= marked - before;
    return marked != before;
  }

  bool AllMarked() const { return open_ == 0; }

  void TakeMarked() {
    for (unsigned input = 0; input < kSearchInputs; ++input) {
      for (; marked_[input] > 0; --marked_[input]) queues_[input]->pop_front();
    }
  }

 private:
  const RequestQueues& queues_;
  std::array<std::size_t, kSearchInputs> marked_{};
  std::size_t open_ = 0;
};

void Count(SFileStreamInfo& stream, WallSeconds time) {
  stream.last = time;
  ++stream.count;
}

void Append(FrameList& list, SFileStreamInfo& stream, const IndexedFrame& frame) {
  if (stream.count == 0) stream.first = frame.time;
  Count(stream, frame.time);
  list.ordinals.push_back(frame.ordinal);
  ++list.end;
}

// Walks up to the first frame at or after `start`, and lets each stream begin at its last key frame
// so far. Answers how many frames of each stream that leaves out.
std::array<std::uint32_t, kSlots> WalkIntoWindow(FrameWalk& walk, WallSeconds start,
                                                 FrameList& list, StreamInfos& streams) {
  std::array<std::uint32_t, kSlots> left_out{};
  while (const auto frame = walk.Next()) {
    SFileStreamInfo& stream = streams[frame->stream];
    if (frame->is_key) {
      list.first_wanted[frame->stream] = frame->ordinal;
      left_out[frame->stream] = frame->stream_ordinal;
      stream.first = frame->time;
      stream.count = 0;
    }
    Count(stream, frame->time);
    if (frame->time >= start) break;
  }
  return left_out;
}

// Takes each stream up to its first frame at or after `end`. Streams are written a group at a time,
// so when one has passed `end`, earlier frames of the others may be still to come.
void WalkOutOfWindow(FrameWalk& walk, WallSeconds end, FrameList& list, StreamInfos& streams) {
  list.end = walk.Position();
  for (std::size_t unfinished = list.streams.size(); unfinished > 0;) {
    const auto frame = walk.Next();
    if (!frame) return;
    if (list.first_unwanted[frame->stream]) continue;
    if (frame->time >= end) {
      list.first_unwanted[frame->stream] = frame->ordinal;
      --unfinished;
    } else {
      Count(streams[frame->stream], frame->time);
      list.end = walk.Position();
    }
  }
}

std::uint32_t FirstWanted(const FrameList& list) {
  std::uint32_t first = list.end;
  for (const auto index : list.streams) first = std::min(first, list.first_wanted[index]);
  return first;
}

}  // namespace

bool CFileInfo::GetFrameList(InputMasks inputs, const SearchPeriod& period, SamplingSlot& slot,
                             const RequestQueues* requests) {
  SPsFile file;
  if (!ReadPsInfo(file)) return false;
  SelectStreams(inputs, period);
  if (requests != nullptr) return ListRequested(file, *requests);
  return period.IsSampled() ? ListSamples(file, period, slot) : ListAllFrames(file, period);
}

// The selected streams start with a count of 0.
void CFileInfo::SelectStreams(InputMasks inputs, TimeWindow window) {
  frames_ = {};
  for (std::uint16_t index = 0; index < kSlots; ++index) {
    SFileStreamInfo& stream = streams_[index];
    if (stream.count == 0 || !inputs.Has(IsAudioSlot(index), stream.input)) continue;
    if (stream.first >= window.end || stream.last < window.start) continue;
    frames_.streams.push_back(index);
    stream.count = 0;
  }
}

bool CFileInfo::ListAllFrames(SPsFile& file, TimeWindow window) {
  FrameWalk walk(file, frames_.streams);
  if (end_ < window.end) {
    // All the rest is wanted, so there is no need to read it.
    const StreamInfos whole = streams_;
    const auto left_out = WalkIntoWindow(walk, window.start, frames_, streams_);
    for (const auto index : frames_.streams) {
      streams_[index].last = whole[index].last;
      streams_[index].count = PsFileGetFrameCount(file, index) - left_out[index];
    }
    frames_.end = walk.Count();
  } else {
    WalkIntoWindow(walk, window.start, frames_, streams_);
    WalkOutOfWindow(walk, window.end, frames_, streams_);
  }
  frames_.start = FirstWanted(frames_);
  return !walk.Failed();
}

bool CFileInfo::ListSamples(SPsFile& file, const SearchPeriod& period, SamplingSlot& slot) {
  SamplingSlot latest = slot;
  FrameWalk walk(file, frames_.streams);
  while (const auto frame = walk.Next()) {
    if (!frame->is_key || !period.Contains(frame->time)) continue;
    const std::int64_t interval = (frame->time - period.start) / period.resolution;
    if (interval != latest) Append(frames_, streams_[frame->stream], *frame);
    latest = interval;
  }
  if (walk.Failed()) return false;
  slot = latest;
  return !frames_.ordinals.empty();
}

// A request is answered by the last key frame up to the first frame that is not earlier than it.
bool CFileInfo::ListRequested(SPsFile& file, const RequestQueues& requests) {
  RequestTally tally(requests);
  std::array<std::optional<IndexedFrame>, kSlots> unused_keys;
  FrameWalk walk(file, frames_.streams);
  while (const auto frame = tally.AllMarked() ? std::nullopt : walk.Next()) {
    SFileStreamInfo& stream = streams_[frame->stream];
    auto& key = unused_keys[frame->stream];
    if (frame->is_key) key = frame;
    if (tally.MarkUpTo(stream.input, frame->time) && key) {
      Append(frames_, stream, *key);
      key.reset();
    }
  }
  if (walk.Failed()) return false;
  tally.TakeMarked();
  return !frames_.ordinals.empty();
}

}  // namespace brask::tovak
