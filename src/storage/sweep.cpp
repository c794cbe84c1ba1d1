#include "storage/sweep.h"

#include <cinttypes>
#include <filesystem>
#include <map>
#include <optional>

#include "host/log.h"
#include "storage/status_message.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

// Of the three files together, rounded up. A missing one counts for nothing.
std::uint64_t KilobytesOf(const std::string& data_path) {
  std::uint64_t bytes = 0;
  for (const auto& path : {data_path, IndexPathOf(data_path), MetadataPathOf(data_path)}) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) bytes += size;
  }
  return (bytes + 1023) / 1024;
}

class Sweep {
 public:
  Sweep(const SweepInput& input, const std::atomic<bool>& stop, const Clock& clock)
      : input_(input), stop_(stop), clock_(clock) {}

  // False when it had nothing to do or was interrupted.
  bool Run() {
    if (!Announce()) return false;
    const SteadyTime start = clock_.Steady();
    ForEachHour(input_.volumes, "", clock_.WallInSeconds(),
                [this](const RecordHour& hour) { return SweepHour(hour); });
    if (stop_) {
      Log(LogLevel::kInfo, "Sweeper - interrupted.");
      return false;
    }
    Log(LogLevel::kInfo,
        "Sweeper - completed in %f seconds (files:%" PRIu64 "/expired:%" PRIu64
        ")[bookmarked:%" PRIu64 "/size:%" PRIu64 "].",
        std::chrono::duration<double>(clock_.Steady() - start).count(), files_, expired_,
        bookmarked_files_, bookmarked_kb_);
    return true;
  }

  void PostBookmarkSizes(ICoreEventer& eventer) {
    TiXmlElement cases("Cases");
    TiXmlElement* current = nullptr;
    for (const auto& [case_id, bookmark] : input_.bookmarks) {
      if (current == nullptr || TextAttribute(*current, "ID") != case_id) {
        current = &AddChild(cases, "Case", {{"ID", case_id}});
      }
      AddChild(*current, "Bookmark", {{"ID", bookmark.id}, {"SizeKB", size_kb_[&bookmark]}});
    }
    if (current != nullptr) PostStorageXml(eventer, cases);
  }

 private:
  bool Announce() const {
    const bool expiring = min_age_.count() != 0;
    if (!expiring && input_.bookmarks.empty()) {
      Log(LogLevel::kInfo, "Sweeper - no expiration rules and no bookmarks, nothing to do.");
      return false;
    }
    if (expiring) {
      Log(LogLevel::kInfo, "Sweeper - expiring %s files older than %s.",
          input_.rules.Global() != 0 ? "all" : "per-camera", FormatLocal(cutoff_, "%c").c_str());
    }
    if (!input_.bookmarks.empty()) {
      Log(LogLevel::kInfo, "Sweeper - calculating size for %zu bookmarks.",
          input_.bookmarks.size());
    }
    return true;
  }

  bool SweepHour(const RecordHour& hour) {
    const BookmarkList bookmarks = BookmarksNear(input_.bookmarks, hour.start);
    for (auto drive = hour.drives.rbegin(); drive != hour.drives.rend() && !stop_; ++drive) {
      SweepDirectory(*drive, hour, bookmarks);
    }
    return !stop_;
  }

  void SweepDirectory(const std::string& drive, const RecordHour& hour,
                      const BookmarkList& bookmarks) {
    const WallSeconds now = clock_.WallInSeconds();
    const std::string directory = drive + hour.hour_dir;
    Directory listing(directory);
    for (auto entry = listing.Next(); entry && !stop_; entry = listing.Next()) {
      if (!IsDataFile(*entry)) continue;
      ++files_;
      const auto recording = ParseRecording(hour.start, entry->name);
      if (!recording || CountIfBookmarked(*recording, bookmarks, directory, entry->name)) continue;
      if (recording->start.latest < cutoff_ && input_.rules.HasExpired(*recording, now)) {
        Expire(drive, directory + std::string(entry->name));
      }
    }
  }

  bool CountIfBookmarked(const Recording& recording, const BookmarkList& bookmarks,
                         const std::string& directory, std::string_view name) {
    std::optional<std::uint64_t> kb;
    for (const SBookmark* bookmark : bookmarks) {
      if (!bookmark->Covers(recording)) continue;
      if (!kb) kb = KilobytesOf(directory + std::string(name));
      size_kb_[bookmark] += *kb;
    }
    if (!kb) return false;
    ++bookmarked_files_;
    bookmarked_kb_ += *kb;
    return true;
  }

  void Expire(const std::string& drive, const std::string& path) {
    if (input_.being_written.Has(path)) return;
    Log(LogLevel::kTrace, "Sweeper - expiring %s", path.c_str());
    if (remove_recording(drive, path)) ++expired_;
  }

  const SweepInput& input_;
  const std::atomic<bool>& stop_;
  const Clock& clock_;
  const std::chrono::seconds min_age_ = input_.rules.ShortestExpiry();
  const WallSeconds cutoff_ = clock_.WallInSeconds() - min_age_;

  std::uint64_t files_ = 0;
  std::uint64_t expired_ = 0;
  std::uint64_t bookmarked_files_ = 0;
  std::uint64_t bookmarked_kb_ = 0;
  std::map<const SBookmark*, std::uint64_t> size_kb_;
};

}  // namespace

void do_sweep(const SweepInput& input, const std::atomic<bool>& stop, const Clock& clock,
              ICoreEventer& eventer) {
  Sweep sweep(input, stop, clock);
  if (sweep.Run()) sweep.PostBookmarkSizes(eventer);
}

}  // namespace brask::tovak
