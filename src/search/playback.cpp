#include "search/playback.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <tuple>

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
  Player(PlaybackList recordings, const FileSystemBase& source, const Requester& requester,
         PsReadAheadBlocks& blocks)
      : waiting_(std::move(recordings)), source_(source), requester_(requester), blocks_(blocks) {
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
      Open(std::make_unique<SPlaybackReader>(std::move(waiting_.front()), source_, blocks_));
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
    const Playing& opened = Place({reader->FrameTime(), end, opened_++, 0, std::move(reader)});
    Log(LogLevel::kTrace, "SEARCH: Start playback %s.", Describe(opened, opened.time).c_str());
  }

  bool PlayEarliestFrame() {
    Playing playing = std::move(open_.front());
    open_.pop_front();
    if (!requester_.Deliver(playing.reader->FramePost())) return false;
    ++playing.delivered;
    if (playing.reader->ReadNextPlaybackFrame() != PsResult::kOk) return End(playing);
    playing.time = playing.reader->FrameTime();
    Place(std::move(playing));
    return true;
  }

  // Keeps the open recordings in the order of their next frames. The cameras of a merge mostly
  // take turns, so a recording that moved on mostly goes last, and is placed from the back.
  const Playing& Place(Playing&& playing) {
    auto place = open_.end();
    while (place != open_.begin() && *std::prev(place) > playing) --place;
    return *open_.insert(place, std::move(playing));
  }

  // The requester was told how many frames to expect, so each that is left gets an empty post.
  bool End(const Playing& playing) {
    while (playing.reader->SkipFrame()) {
      if (!requester_.Post(playing.reader->EmptyPost())) return false;
    }
    // The time is that of the frame that ended it, when its index record could be read.
    Log(LogLevel::kTrace, "SEARCH: End playback %s (%d frames).",
        Describe(playing, playing.reader->DescribedTime()).c_str(), playing.delivered);
    OpenOverlapping();
    return true;
  }

  PlaybackList waiting_;
  const FileSystemBase& source_;
  const Requester& requester_;
  PsReadAheadBlocks& blocks_;
  std::deque<Playing> open_;  // The earliest frame first.
  std::size_t opened_ = 0;
};

}  // namespace

bool PlayBack(PlaybackList recordings, const FileSystemBase& source, const Requester& requester,
              PsReadAheadBlocks& blocks) {
  return Player(std::move(recordings), source, requester, blocks).Run();
}

}  // namespace brask::tovak
