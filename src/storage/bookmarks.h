#pragma once

#include <tinyxml.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ids.h"
#include "storage/recording.h"

namespace brask::tovak {

// A span of time in which the recordings of some devices are never deleted.
struct SBookmark {
  [[nodiscard]] bool Covers(const Recording& recording) const;
  bool operator==(const SBookmark&) const = default;

  std::string id;
  std::set<DeviceKey> cameras;
  WallSeconds start;
  WallSeconds end;
};

// By case id; those of one case in the order in which they were read.
using BookmarkTable = std::multimap<std::string, SBookmark>;
using BookmarkList = std::vector<const SBookmark*>;

// The complete bookmarks of a "Cases" element.
[[nodiscard]] BookmarkTable ReadBookmarks(const TiXmlElement& cases);

// The few that can cover a recording of the hour that begins at `hour`. They point into `table`.
[[nodiscard]] BookmarkList BookmarksNear(const BookmarkTable& table, PossibleTimes hour);

}  // namespace brask::tovak
