#include "storage/bookmarks.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// A recording that starts this soon after a bookmark's end is still covered.
constexpr auto kGrace = 120s;

// Nothing is added to the bookmark's own times, which may be the largest there are.
bool Touches(const SBookmark& bookmark, WallSeconds first_start, WallSeconds last_end) {
  return first_start - kGrace < bookmark.end && last_end >= bookmark.start;
}

// The id of a sequence does not say which context it records, so any of them counts.
bool IsAmong(StreamId stream, const std::set<DeviceKey>& cameras) {
  const auto device = DeviceKey::Of(stream);
  if (!stream.IsSequence()) return cameras.contains(device);
  return std::ranges::any_of(cameras, [&](DeviceKey camera) {
    return camera.WithoutContext() == device.WithoutContext();
  });
}

// The first word of the attribute.
std::string IdOf(const TiXmlElement& element) {
  std::string word;
  std::istringstream(TextAttribute(element, "ID")) >> word;
  return word;
}

std::optional<SBookmark> ReadBookmark(const TiXmlElement& element) {
  const auto start = Int64Attribute(element, "Start");
  const auto end = Int64Attribute(element, "End");
  std::string id = IdOf(element);
  if (id.empty() || !start || !end) return std::nullopt;

  SBookmark bookmark{std::move(id), {}, FromEpochSeconds(*start), FromEpochSeconds(*end)};
  for (const DeviceContext& context : DeviceContexts(element)) {
    if (FirstChild(context.element, "Video") || FirstChild(context.element, "Audio")) {
      bookmark.cameras.insert(context.Key());
    }
  }
  return bookmark;
}

}  // namespace

bool SBookmark::Covers(const Recording& recording) const {
  const auto touches = [this](WallSeconds at) { return Touches(*this, at, at + kRecordingSpan); };
  return (touches(recording.start.earliest) || touches(recording.start.latest)) &&
         IsAmong(recording.stream, cameras);
}

BookmarkTable ReadBookmarks(const TiXmlElement& cases) {
  BookmarkTable table;
  for (const auto& case_element : Children(cases, "Case")) {
    const std::string case_id = IdOf(case_element);
    if (case_id.empty()) continue;
    for (const auto& element : Children(case_element, "Bookmark")) {
      if (auto bookmark = ReadBookmark(element)) table.emplace(case_id, std::move(*bookmark));
    }
  }
  return table;
}

BookmarkList BookmarksNear(const BookmarkTable& table, PossibleTimes hour) {
  // The seconds in a file name run to 99, so a recording can start a little after its hour.
  const WallSeconds last_end = hour.latest + 1h + 1min + kRecordingSpan;
  BookmarkList near;
  for (const auto& [case_id, bookmark] : table) {
    if (Touches(bookmark, hour.earliest, last_end)) near.push_back(&bookmark);
  }
  return near;
}

}  // namespace brask::tovak
