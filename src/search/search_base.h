#pragma once

#include <deque>
#include <optional>
#include <span>

#include "search/request.h"
#include "search/requester.h"
#include "search/result.h"
#include "store/file_info.h"

namespace brask::tovak {

// Recordings whose frames have been chosen.
using PlaybackList = std::deque<CFileInfo>;

struct Findings {
  StreamMap streams;
  PlaybackList playback;  // Empty for a summary.
};

// Finds what the recordings hold of a request.
class SearchBase {
 public:
  virtual ~SearchBase() = default;

  // Searches hour by hour. Nothing when Continue calls the search off.
  [[nodiscard]] std::optional<Findings> CollectFiles(const SearchRequest& request,
                                                     const FileSystemBase& source);

  // Both add to the results of those of the recording's inputs that `streams` has.
  static void MergeStreamSummary(const CFileInfo& file, const SearchPeriod& period,
                                 StreamMap& streams);
  static void MergeClipRanges(const CFileInfo& file, std::span<const SClipRange> clips,
                              const SearchPeriod& period, StreamMap& streams);

 protected:
  // Asked after each hour that was searched.
  virtual bool Continue(int /*hour_of_day*/) { return true; }
  // From the times of a request to those of the record tree.
  virtual WallSeconds ConvertTime(WallSeconds time) const { return time; }

 private:
  TimeWindow WindowOfFiles(const SearchPeriod& period) const;
};

// A search that the requester may call off after each hour.
class SearchHelper final : public SearchBase {
 public:
  explicit SearchHelper(const Requester& requester) : requester_(requester) {}

 private:
  bool Continue(int hour_of_day) override;

  const Requester& requester_;
};

}  // namespace brask::tovak
