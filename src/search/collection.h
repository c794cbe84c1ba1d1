#pragma once

#include <optional>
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

  // Hours must come in their order: sampling and frame requests only move forward.
  void Examine(const HourFiles& files);

  [[nodiscard]] Findings TakeFindings() { return std::move(findings_); }

 private:
  // One recording on each of the drives that hold it.
  using Copies = std::vector<CFileInfo>;

  std::span<const SearchKey> WantedOf(StreamId source) const;
  std::optional<CFileInfo> Locate(std::string path) const;
  void ExamineRecording(Copies& copies);
  void ExamineCopy(CFileInfo& file, InputMasks inputs);
  std::optional<RequestQueues> PendingRequests(StreamId source, InputMasks inputs);
  void AddSummary(CFileInfo& file);
  void AddVideo(CFileInfo& file, InputMasks inputs, const RequestQueues* requests);

  const SearchRequest& request_;
  const TimeWindow window_;
  FrameRequests unanswered_;
  SamplingSlot slot_;
  Findings findings_;
};

}  // namespace brask::tovak
