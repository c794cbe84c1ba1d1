#include "search/playback.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "search/playback_reader.h"

namespace brask::tovak {
namespace {

// An open recording whose next frame has been read.
struct Playing {
  // Of frames with equal times, the first is from the recording that ends first, then from the one
  // that was opened first.
  bool operator>(const Playing& other) const {
    return std::tie(time, end, number) > std::tie(other.time, other.end, other.number);
  }

  WallTime time;
  WallSeconds end;
  std::size_t number;
  int delivered;
  std::unique_ptr<SPlaybackReader> reader;
};

std::string Describe(const Playing& playing, WallTime time) {
  const auto second = std::chrono::floor<std::chrono::seconds>(time);
  return Format("%s @ %s %d ms local", playing.reader->Info().Path().c_str(),
                FormatLocal(second, "%Y-%m-%d %H:%M:%S").c_str(), MillisecondOf(time));
}

class Player {
 public:
  Player(PlaybackList recordings, const FileSystemBase& source, const Requester& requester)
      : waiting_(std::move(recordings)), source_(source), requester_(requester) {
    std::ranges::stable_sort(waiting_, {}, &CFileInfo::Start);
  }

  bool Run() {
    OpenOverlapping();
    while (!open_.empty()) {
      if (!PlayEarliestFrame()) return false;
    }
    return true;
  }

 private:
  // Afterwards, no waiting recording begins before the first of the open ones ends.
  void OpenOverlapping() {
    while (!waiting_.empty() && waiting_.front().Start() < EarliestEnd()) {
      Open(std::make_unique<SPlaybackReader>(std::move(waiting_.front()), source_));
      waiting_.pop_front();
    }
  }

  WallTime EarliestEnd() const {
    WallTime earliest = WallTime::max();
    for (const Playing& playing : open_)
      earliest = std::min(earliest, playing.reader->Info().End());
    return earliest;
  }

  void Open(std::unique_ptr<SPlaybackReader> reader) {
    if (const PsResult result = reader->Open(); result != PsResult::kOk) {
      Log(LogLevel::kWarning, "%08X open %s error %d", requester_.Id(),
          reader->Info().Path().c_str(), ToInt(result));
      return;
    }
    const auto end = std::chrono::floor<std::chrono::seconds>(reader->Info().End());
    open_.push_back({reader->FrameTime(), end, opened_++, 0, std::move(reader)});
    Log(LogLevel::kTrace, "SEARCH: Start playback %s.",
        Describe(open_.back(), open_.back().time).c_str());
    std::push_heap(open_.begin(), open_.end(), std::greater{});
  }

  bool PlayEarliestFrame() {
    Playing& playing = open_.front();
    if (!requester_.Deliver(playing.reader->FramePost())) return false;
    ++playing.delivered;
    if (playing.reader->ReadNextPlaybackFrame() != PsResult::kOk) {
      std::pop_heap(open_.begin(), open_.end(), std::greater{});
      return EndLast();
    }
    playing.time = playing.reader->FrameTime();
    SinkEarliest();
    return true;
  }

  // Moves the top of the heap, whose frame is now a later one, down to its place: the cameras of a
  // merge mostly take turns, so this costs less than taking it out and putting it back.
  void SinkEarliest() {
    Playing moving = std::move(open_.front());
    std::size_t hole = 0;
    for (std::size_t child = 1; child < open_.size(); child = 2 * hole + 1) {
      if (child + 1 < open_.size() && open_[child] > open_[child + 1]) ++child;
      if (!(moving > open_[child])) break;
      open_[hole] = std::move(open_[child]);
      hole = child;
    }
    open_[hole] = std::move(moving);
  }

  // The requester was told how many frames to expect, so each that is left gets an empty post.
  bool EndLast() {
    const Playing& playing = open_.back();
    while (playing.reader->SkipFrame()) {
      if (!requester_.Post(playing.reader->EmptyPost())) return false;
    }
    // The time is that of the frame that ended it, when its index record could be read.
    Log(LogLevel::kTrace, "SEARCH: End playback %s (%d frames).",
        Describe(playing, playing.reader->DescribedTime()).c_str(), playing.delivered);
    open_.pop_back();
    OpenOverlapping();
    return true;
  }

  PlaybackList waiting_;
  const FileSystemBase& source_;
  const Requester& requester_;
  std::vector<Playing> open_;  // A heap with the earliest frame on top.
  std::size_t opened_ = 0;
};

}  // namespace

bool PlayBack(PlaybackList recordings, const FileSystemBase& source, const Requester& requester) {
  return Player(std::move(recordings), source, requester).Run();
}

}  // namespace brask::tovak
