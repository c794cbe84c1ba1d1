#include "storage/fs_hours.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// The search goes on past the present hour. Recordings named after it were made before the clock
// was set back, so they are older than any made since, and they come after those in the walk.
constexpr WallSeconds kAnyHour = WallSeconds::max();

bool ExistsOnAny(const DriveList& drives, const std::string& hour_dir) {
  return std::ranges::any_of(drives, [&](const std::string& drive) {
    std::error_code ignored;
    return std::filesystem::is_directory(drive + hour_dir, ignored);
  });
}

}  // namespace

RemovalClass ClassifyForRemoval(const Recording& recording, const BookmarkList& bookmarks,
                                const RetentionRules& rules, WallSeconds now) {
  const auto covers = [&](const SBookmark* bookmark) { return bookmark->Covers(recording); };
  if (std::ranges::any_of(bookmarks, covers)) return RemovalClass::kBookmarked;
  return now <= rules.KeptUntil(recording) ? RemovalClass::kKept : RemovalClass::kDeletable;
}

std::optional<FsHours::Candidate> FsHours::findOldestUnprotected(Search& search) {
  // Recordings before the hour of the last find may have come of age since. They get their turn
  // when that hour is used up, or when there is nothing after it. Only the drives of that search
  // are known to hold nothing older that could go.
  const std::string resume = std::exchange(resume_hour_, {});
  const bool searched_before = std::ranges::all_of(search.volumes, [&](const std::string& drive) {
    return std::ranges::find(resume_volumes_, drive) != resume_volumes_.end();
  });
  if (!resume.empty() && searched_before && ExistsOnAny(search.volumes, resume)) {
    if (auto candidate = SearchFrom(resume, search)) return candidate;
  }
  return SearchFrom("", search);
}

void FsHours::Restart() {
  ++restarts_;
  resume_hour_.clear();
  fruitless_.clear();
}

std::optional<FsHours::Candidate> FsHours::SearchFrom(std::string_view hour_dir, Search& search) {
  std::optional<Candidate> oldest;
  ForEachHour(search.volumes, hour_dir, kAnyHour, [&](const RecordHour& hour) {
    oldest = SearchHour(hour, search);
    if (oldest) {
      resume_hour_ = hour.hour_dir;
      resume_volumes_ = search.volumes;
    }
    return !oldest;
  });
  return oldest;
}

std::optional<FsHours::Candidate> FsHours::SearchHour(const RecordHour& hour, Search& search) {
  std::optional<Candidate> oldest;
  for (const std::string& drive : hour.drives) {
    const Finding finding = Inspect(drive, hour, search);
    search.passed += finding.passed;
    if (finding.oldest && (!oldest || finding.oldest->start < oldest->start)) {
      oldest = finding.oldest;
    }
  }
  return oldest;
}

std::uint64_t FsHours::CountDeletable(
    const std::string& drive, std::uint64_t enough, Search& search,
    const std::function<std::uint64_t(const std::string& path)>& size_of) {
  const WallSeconds now = clock_.WallInSeconds();
  std::uint64_t bytes = 0;
  const auto add = [&](const std::string& path, const Recording& /*recording*/) {
    bytes += size_of(path);
  };
  ForEachHour({drive}, "", kAnyHour, [&](const RecordHour& hour) {
    const std::string directory = drive + hour.hour_dir;
    const auto known = fruitless_.find(directory);
    if (known != fruitless_.end() && now <= known->second.nothing_until) {
      search.passed += known->second.passed;
      return true;
    }
    const Finding finding = Sift(drive, hour, search, now, nullptr, add);
    Remember(directory, hour, finding, now);
    search.passed += finding.passed;
    return bytes < enough;
  });
  return bytes;
}

FsHours::Finding FsHours::Inspect(const std::string& drive, const RecordHour& hour,
                                  const Search& search) {
  const WallSeconds now = clock_.WallInSeconds();
  const std::string directory = drive + hour.hour_dir;
  const auto known = fruitless_.find(directory);
  if (known != fruitless_.end() && now <= known->second.nothing_until) return known->second;

  Finding finding = List(drive, hour, search, now);
  Remember(directory, hour, finding, now);
  return finding;
}

// A directory of a past hour in which nothing may go stays so until its first kept recording
// comes of age.
void FsHours::Remember(const std::string& directory, const RecordHour& hour, const Finding& finding,
                       WallSeconds now) {
  const bool hour_is_over = hour.start.latest + 1h <= now;
  if (hour_is_over && now <= finding.nothing_until) fruitless_[directory] = finding;
}

FsHours::Finding FsHours::List(const std::string& drive, const RecordHour& hour,
                               const Search& search, WallSeconds now) const {
  std::optional<Candidate> oldest;
  const auto could_be_older = [&](const Recording& recording) {
    return !oldest || recording.start.earliest < oldest->start;
  };
  const auto take = [&](std::string path, const Recording& recording) {
    oldest = {drive, std::move(path), recording.start.earliest};
  };
  Finding finding = Sift(drive, hour, search, now, could_be_older, take);
  finding.oldest = std::move(oldest);
  return finding;
}

FsHours::Finding FsHours::Sift(const std::string& drive, const RecordHour& hour,
                               const Search& search, WallSeconds now,
                               const std::function<bool(const Recording&)>& matters,
                               const Take& take) const {
  Directory listing(drive + hour.hour_dir);
  if (!listing) return {.nothing_until = WallSeconds::min()};

  const BookmarkList bookmarks = BookmarksNear(bookmarks_, hour.start);
  Finding finding;
  while (const auto entry = listing.Next()) {
    const auto recording =
        IsDataFile(*entry) ? ParseRecording(hour.start, entry->name) : std::nullopt;
    if (!recording || (matters && !matters(*recording))) continue;

    const RemovalClass removal = ClassifyForRemoval(*recording, bookmarks, rules_, now);
    if (removal == RemovalClass::kBookmarked) {
      ++finding.passed.bookmarked;
      continue;
    }
    finding.nothing_until = std::min(finding.nothing_until, rules_.KeptUntil(*recording));
    if (removal == RemovalClass::kKept) {
      ++finding.passed.at_least;
      continue;
    }
    std::string path = drive + hour.hour_dir + std::string(entry->name);
    if (search.is_spared && search.is_spared(path)) continue;
    take(std::move(path), *recording);
  }
  // What it left out may be deletable, so the directory is not remembered as fruitless.
  if (listing.Incomplete()) finding.nothing_until = WallSeconds::min();
  return finding;
}

}  // namespace brask::tovak
