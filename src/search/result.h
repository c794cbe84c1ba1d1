#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>

#include "search/request.h"

namespace brask::tovak {

// Results of one input merge when all of this is equal. Fields that do not apply are 0.
struct SSearchResultKey {
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the "< 0" of a rewritten "<"
  auto operator<=>(const SSearchResultKey&) const = default;

  // From the start of the search: seconds for a video search, intervals for a summary.
  std::int64_t bucket = 0;
  std::uint8_t channel = 0;
  std::uint8_t standard = 0;
  std::uint8_t width16 = 0;
  std::uint8_t height16 = 0;
  std::uint16_t buffer_samples = 0;
  std::uint16_t sample_rate = 0;
};

struct SSearchResult {
  WallSeconds start;
  WallSeconds end;
  std::int64_t count = 0;
  std::uint8_t flags = 0;
};

using InputResults = std::map<SSearchResultKey, SSearchResult>;
// Has an entry for every wanted input.
using StreamMap = std::map<SearchKey, InputResults>;

// Adds `result`, or widens the one that has its key.
void Merge(InputResults& results, const SSearchResultKey& key, const SSearchResult& result);

// The low byte of the id under which a stream of a recording of `source` is played.
[[nodiscard]] constexpr std::uint8_t ChannelByte(StreamId source, unsigned stream,
                                                 unsigned context) {
  return static_cast<std::uint8_t>(source.IsEncoder() ? ProviderId({}, context, stream).LowByte()
                                                      : source.LowByte() + stream);
}

// The text of the result document. Inputs without results are left out.
[[nodiscard]] std::string BuildSearchResult(const SearchRequest& request, const StreamMap& streams);

}  // namespace brask::tovak
