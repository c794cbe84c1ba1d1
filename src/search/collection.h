#pragma once

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "search/search_base.h"
#include "store/hour_files.h"

namespace brask::tovak {

// What one search has found so far.
class Collection {
 public:
  // Recordings whose paths put them outside `window` are passed over. `request` must outlive it.
  Collection(const SearchRequest& request, TimeWindow window);

  // Hours must come in the order of the calendar.
  void Examine(const HourFiles& files);

  [[nodiscard]] Findings Finish();

 private:
  // One recording on each of the drives that hold it.
  using Copies = std::vector<CFileInfo>;

  std::span<const SearchKey> WantedOf(StreamId source) const;
  std::optional<CFileInfo> Locate(std::string path) const;
  void ExamineOpenedBefore(WallSeconds time);
  void ExamineRecording(Copies& copies);
  void ExamineCopy(CFileInfo& file, InputMasks inputs);
  std::optional<RequestQueues> PendingRequests(StreamId source, InputMasks inputs);
  void AddSummary(CFileInfo& file);
  void AddVideo(CFileInfo& file, InputMasks inputs, const RequestQueues* requests);

  const SearchRequest& request_;
  const TimeWindow window_;
  // Recordings still to be examined, by opening time and then in the order of their names.
  std::map<std::pair<WallSeconds, std::size_t>, Copies> located_;
  std::size_t names_met_ = 0;
  FrameRequests unanswered_;
  SamplingSlot slot_;
  Findings findings_;
};

}  // namespace brask::tovak
