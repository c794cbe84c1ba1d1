#pragma once

// A search request. Its root may have any name:
//
//   <Qarv Type Start End [Resolution]>
//     <Targets> <Local Search/> <Archive ID Search/>... </Targets>
//     <Devices ID> ... <Video|Audio> <Input Number> <Request Frame/>...

#include <map>
#include <optional>
#include <vector>

#include "store/file_system_base.h"
#include "store/search_terms.h"
#include "xmlfile/document.h"

namespace brask::tovak {

enum class SearchType { kSummary = 0, kVideo = 1 };

struct TargetChoice {
  bool local = true;
  std::optional<ArchiveFilter> archives;  // None: all of them.
};

// Only inputs that have requests appear.
using FrameRequests = std::map<SearchKey, RequestQueue>;

struct SearchRequest {
  // Asks for an empty result and nothing else.
  [[nodiscard]] bool IsBlank() const {
    return period.start == WallSeconds{} && period.end == WallSeconds{};
  }

  SearchType type;
  SearchPeriod period;
  TargetChoice targets;
  std::vector<SearchKey> inputs;  // ascending, each once
  FrameRequests frame_requests;
};

// Nothing when the type is unknown, a time is missing or the period ends before it starts.
[[nodiscard]] std::optional<SearchRequest> ParseSearchRequest(const XmlDocument& document);

}  // namespace brask::tovak
