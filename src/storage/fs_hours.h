#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/clock.h"
#include "storage/bookmarks.h"
#include "storage/hours.h"
#include "storage/retention_rules.h"

namespace brask::tovak {

enum class RemovalClass { kDeletable, kBookmarked, kKept };

// Whether a recording may be deleted to make room. `bookmarks` are those near its hour.
[[nodiscard]] RemovalClass ClassifyForRemoval(const Recording& recording,
                                              const BookmarkList& bookmarks,
                                              const RetentionRules& rules, WallSeconds now);

// Finds the oldest recording that may be deleted. It runs on the worker, between frames, so it
// resumes in the hour of its last find and does not list again what it knows to be protected.
// What it remembers can only make it pass a recording over, never offer a protected one.
class FsHours {
 public:
  struct Candidate {
    std::string drive;
    std::string path;
    WallSeconds start;
  };

  // How many files were passed over, and why.
  struct Protected {
    void operator+=(const Protected& more) {
      bookmarked += more.bookmarked;
      at_least += more.at_least;
    }

    unsigned bookmarked = 0;
    unsigned at_least = 0;
  };

  struct Search {
    DriveList volumes;
    std::function<bool(const std::string& path)> is_spared;  // May be empty.
    Protected passed;
  };

  FsHours(const BookmarkTable& bookmarks, const RetentionRules& rules, const Clock& clock)
      : bookmarks_(bookmarks), rules_(rules), clock_(clock) {}

  // Adds to `search.passed`. Of recordings that start together, that of the earlier volume wins.
  [[nodiscard]] std::optional<Candidate> findOldestUnprotected(Search& search);

  // What deleting all that the search would offer on one drive frees, by `size_of` each data
  // file. Counts oldest first, and stops once it has found `enough`. Adds to `search.passed`.
  [[nodiscard]] std::uint64_t CountDeletable(
      const std::string& drive, std::uint64_t enough, Search& search,
      const std::function<std::uint64_t(const std::string& path)>& size_of);

  // Forgets what earlier searches found. Due whenever bookmarks or rules change.
  void Restart();
  // How often that was done: a result from before the last time may no longer hold.
  [[nodiscard]] unsigned Restarts() const { return restarts_; }

 private:
  // What the listing of one directory showed.
  struct Finding {
    std::optional<Candidate> oldest;
    Protected passed;
    WallSeconds nothing_until = WallSeconds::max();  // When another listing may show more.
  };

  std::optional<Candidate> SearchFrom(std::string_view hour_dir, Search& search);
  std::optional<Candidate> SearchHour(const RecordHour& hour, Search& search);
  Finding Inspect(const std::string& drive, const RecordHour& hour, const Search& search);
  Finding List(const std::string& drive, const RecordHour& hour, const Search& search,
               WallSeconds now) const;
  // Lists a directory and hands `take` each recording that may be deleted. `matters` is asked
  // first, so that the search need not classify what could not improve on its find.
  using Take = std::function<void(std::string path, const Recording& recording)>;
  Finding Sift(const std::string& drive, const RecordHour& hour, const Search& search,
               WallSeconds now, const std::function<bool(const Recording&)>& matters,
               const Take& take) const;
  void Remember(const std::string& directory, const RecordHour& hour, const Finding& finding,
                WallSeconds now);

  const BookmarkTable& bookmarks_;
  const RetentionRules& rules_;
  const Clock& clock_;
  unsigned restarts_ = 0;
  std::string resume_hour_;                   // Empty: begin with the oldest.
  DriveList resume_volumes_;                  // Those whose earlier hours were searched.
  std::map<std::string, Finding> fruitless_;  // By directory.
};

}  // namespace brask::tovak
