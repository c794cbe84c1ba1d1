// Days of recording on drives that fill, with all that a host does meanwhile.

#include <malloc.h>

#include <cstring>
#include <future>
#include <thread>

#include "endurance/endurance_fixture.h"
#include "support/device_xml.h"
#include "support/storage_xml.h"

// Present under a sanitizer, whose allocator replaces malloc.
extern "C" [[gnu::weak]] std::size_t __sanitizer_get_current_allocated_bytes();

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using standin::Camera;

// Of each device's four inputs, one is kept for at least a day, one expires after a day, and the
// other two share a recording without a rule.
constexpr std::uint32_t kKeptInput = 0;
constexpr std::uint32_t kExpiringInput = 1;
constexpr int kRecordingsPerDeviceHour = 3 * 12;

Footage::Plan SoakPlan() {
  Footage::Plan plan{.interval = 1min, .group_size = 2, .largest_frame = 600, .length = 34h};
  if (IsLongRun()) plan = {.interval = 2s, .group_size = 5, .largest_frame = 300, .length = 48h};
  for (std::uint32_t n = 0; n < (IsLongRun() ? 64 : 8); ++n) {
    const std::uint32_t input = n % 4;
    const int days = input == kKeptInput ? 1 : input == kExpiringInput ? -1 : 0;
    plan.cameras.push_back({.device = 1 + n / 4, .input = input, .retention_days = days});
  }
  return plan;
}

// The rules for what may be deleted are restated here, apart from the module's own code.
struct Stored {
  auto operator<=>(const Stored&) const = default;

  std::uint32_t Device() const { return stream >> 8 & 0xFF; }
  bool IsOfInput(std::uint32_t input) const { return (stream & 0xFF) == input; }
  bool IsOlderThanADay(WallSeconds now) const { return start + 300s + 24h < now; }
  bool IsKept(WallSeconds now) const { return IsOfInput(kKeptInput) && !IsOlderThanADay(now); }
  bool HasExpired(WallSeconds now) const {
    return IsOfInput(kExpiringInput) && IsOlderThanADay(now);
  }

  WallSeconds start;
  std::uint32_t stream;
};

std::ostream& operator<<(std::ostream& out, const Stored& stored) {
  return out << FormatLocal(stored.start, "%Y/%m/%d/%H/%M%S-") << Format("%08X", stored.stream);
}

Stored ParseName(const std::string& name) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t stream = 0;
  std::sscanf(name.c_str(), "%d/%d/%d/%d/%2d%2d-%8X", &year, &month, &day, &hour, &minute, &second,
              &stream);
  return {FromEpochSeconds(MakeUtcTime(year, month, day, hour, minute, second)), stream};
}

struct Bookmark {
  bool Covers(const Stored& stored) const {
    return stored.Device() == device && stored.start < end + 120s && stored.start + 300s >= start;
  }

  std::uint32_t device = 1;
  WallSeconds start;
  WallSeconds end;
};

struct Usage {
  static Usage Measure() {
    const auto descriptors = std::distance(fs::directory_iterator("/proc/self/fd"), {});
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
      return {descriptors, __sanitizer_get_current_allocated_bytes()};
    }
    const auto heap = ::mallinfo2();
    return {descriptors, heap.uordblks + heap.hblkhd};
  }

  std::ptrdiff_t descriptors = 0;
  std::size_t heap_bytes = 0;
};

class Soak : public EnduranceTest {
 protected:
  Soak() : EnduranceTest(SoakPlan()) {
    for (const Tmpfs& tmpfs : drives_) machine.SetDrive(tmpfs.Path(), {.magnification = 1024});
    // What the test itself holds must not grow.
    stored_.reserve(Devices() * kRecordingsPerDeviceHour * 48);
    StartRecorder();
  }
  ~Soak() override { Stop(); }

  unsigned Devices() const { return footage.plan.cameras.back().device; }
  std::uint64_t UsedBytes() const { return drives_[0].UsedBytes() + drives_[1].UsedBytes(); }

  // Sizes the drives by the first hour: they hold 18 of them, and show four recordings as 1 GB.
  void RecordFirstHour() {
    Record(1h);
    AwaitSweep();
    hour_bytes_ = UsedBytes();
    drives_[0].Resize(10 * hour_bytes_);
    drives_[1].Resize(8 * hour_bytes_);
    for (const Tmpfs& tmpfs : drives_) {
      machine.SetDrive(tmpfs.Path(), {.magnification = (HourGb() << 30) / hour_bytes_});
    }
    Audit();
  }

  // Bookmarks some minutes of the last hour, in place of the bookmark of 26 hours ago.
  void MoveBookmark() {
    std::shift_left(bookmarks_.begin(), bookmarks_.end(), 1);
    const WallSeconds start = Now() - 10min - std::chrono::seconds{Random(3000)};
    bookmarks_.back() = {1 + Random(Devices()), start, start + std::chrono::seconds{Random(600)}};
    std::string all;
    for (const auto& [device, from, to] : bookmarks_) all += BookmarkXml("b", device, from, to);
    host->Configure(xml::Message(CasesXml(all)));
  }

  // Reserves the room of one hour, or gives it back.
  void Reserve(bool wanted) {
    const std::string request =
        xml::Set("Command", wanted ? 4 : 5) + xml::Set("ReserveGB", HourGb());
    TakeXml();
    host->SendStatus(xml::Message(
        xml::Tag("Storage", "ID='327680'", xml::Tag("Reservation", "GUID='job' " + request))));
    if (wanted) {
      EXPECT_THAT(TakeXml(), Contains(HasSubstr("OutDir=")));
    }
  }

  // Closes all files, drops the groups that are not complete yet, and ends a running sweep.
  void Reconfigure() {
    footage.ExcuseLosses(true);
    host->Configure(standin::ConfigurationXml(footage.plan.cameras));
    host->Sync();
    footage.ExcuseLosses(false);
  }

  // Closes all files too, but costs no frame.
  void UpdateSettings() {
    host->Configure(xml::StorageUpdate("", xml::Tag("Drive", "Name='" + drives_[0].Path() + "'")));
  }

  // Meanwhile other threads play the minutes just past, and some that may be deleted under them.
  void RecordAndSearch(std::chrono::minutes time) {
    const WallSeconds now = Now();
    const WallSeconds old = std::max<WallSeconds>(kTestEpoch, now - 30min * (1 + Random(56)));
    auto recent =
        std::async(std::launch::async, [&] { return footage.Verify(*host, now - 30min, now); });
    auto aged = std::async(std::launch::async, [&] {
      return footage.Verify(*host, old, old + 30min, ProtectedAt(now + time));
    });
    Record(time);
    frames_played += recent.get() + aged.get();
  }

  Footage::Required ProtectedAt(WallSeconds now) const {
    return [this, now](const Camera& camera, WallSeconds time) {
      return (camera.input == kKeptInput && time >= now - 24h) ||
             std::ranges::any_of(bookmarks_, [&](const Bookmark& bookmark) {
               return bookmark.device == camera.device && bookmark.start <= time &&
                      time < bookmark.end;
             });
    };
  }

  void AwaitSweep() {
    // Only a sweep that never ends, not a busy machine, runs out of this.
    const auto patience = std::chrono::steady_clock::now() + 5min;
    while (!ReadLog()) {
      ASSERT_LT(std::chrono::steady_clock::now(), patience) << "no sweep has ended";
      std::this_thread::yield();
    }
  }

  // Judges what has been deleted since the last audit. No sweep runs, and the bookmarks are those
  // of all that time.
  void Audit() {
    const std::vector<Stored> left = ListDrives();
    std::vector<Stored> gone;
    std::ranges::set_difference(stored_, left, std::back_inserter(gone));
    // A recording that has just come of age may have to wait for the search's hourly fresh start.
    const auto oldest = std::ranges::find_if(left, [&](const Stored& stored) {
      return !IsBookmarked(stored) && !stored.IsKept(Now() - 90min);
    });
    for (const Stored& stored : gone) {
      ASSERT_FALSE(IsBookmarked(stored) || stored.IsKept(Now())) << stored << " was protected";
      if (stored.HasExpired(Now())) continue;
      ASSERT_TRUE(oldest != left.end()) << "all that could go is gone";
      ASSERT_TRUE(stored.start <= oldest->start) << stored << " went before " << *oldest;
      ASSERT_GT(UsedBytes(), 13 * hour_bytes_) << stored << " went although there was room";
    }
    deleted += gone.size();
    stored_.assign(left.begin(), left.end());
  }

  void ExpectNothingExpired(WallSeconds sweep_start) const {
    for (const Stored& stored : stored_) {
      ASSERT_FALSE(stored.HasExpired(sweep_start) && !IsBookmarked(stored))
          << stored << " has expired";
    }
  }

  // Answers whether a sweep has ended since the last call.
  bool ReadLog() {
    bool swept = false;
    for (const std::string& line : TakeLog()) {
      EXPECT_LT(std::stoi(line), 75) << line;
      swept |= line.starts_with("25 fs-cleanup - elapsed");
      if (line.starts_with("25 Sweeper - completed")) {
        expired += std::stoi(line.substr(line.find("expired:") + std::strlen("expired:")));
      }
    }
    for (const std::string& post : TakeXml())
      EXPECT_EQ(post.find(R"( Alarm="1")"), post.npos) << post;
    return swept;
  }

  std::size_t frames_played = 0;
  std::size_t deleted = 0;
  std::size_t expired = 0;

 private:
  std::uint64_t HourGb() const { return Devices() * kRecordingsPerDeviceHour / 4; }

  bool IsBookmarked(const Stored& stored) const {
    return std::ranges::any_of(bookmarks_,
                               [&](const Bookmark& mark) { return mark.Covers(stored); });
  }

  // Oldest first.
  std::vector<Stored> ListDrives() const {
    std::vector<Stored> recordings;
    for (const Tmpfs& tmpfs : drives_) {
      for (const auto& name : FilesBelow(tmpfs.Path(), ".ps"))
        recordings.push_back(ParseName(name));
    }
    std::ranges::sort(recordings);
    return recordings;
  }

  Tmpfs drives_[2]{{scratch / "drives/1/", 1 << 30}, {scratch / "drives/2/", 1 << 30}};
  std::uint64_t hour_bytes_ = 0;
  std::array<Bookmark, 13> bookmarks_;
  std::vector<Stored> stored_;
};

// A sweep falls due at five past each hour. In even hours it runs to its end, and in odd hours a
// reconfiguration may cut it short.
TEST_F(Soak, TheOldestGoFirstTheProtectedStayAndNothingLeaks) {
  // Less than the smallest allocation for each recording or each minute.
  constexpr std::size_t kHeapSlack = 16 << 10;
  Usage settled;
  Usage latest;
  RecordFirstHour();
  for (int hour = 1; Now() < kTestEpoch + footage.plan.length && !HasFailure(); ++hour) {
    SCOPED_TRACE("hour " + std::to_string(hour));
    const WallSeconds start = Now();
    Reserve(hour % 4 == 3);
    if (hour % 2 == 0) {
      MoveBookmark();
      RecordAndSearch(30min);
      AwaitSweep();
      Audit();
      ExpectNothingExpired(start);
    } else {
      RecordAndSearch(6min);
      Reconfigure();
      ReadLog();
      latest = Usage::Measure();
      if (hour <= 5) settled = latest;
      EXPECT_EQ(latest.descriptors, settled.descriptors);
      EXPECT_LE(latest.heap_bytes, settled.heap_bytes + kHeapSlack);
      Record(24min);
      Audit();
    }
    UpdateSettings();
    RecordAndSearch(30min);
    Audit();
    ReadLog();
  }

  frames_played += VerifyAll(ProtectedAt(Now()));
  EXPECT_GT(expired, 0U);
  EXPECT_GT(deleted, expired);
  std::printf(
      "%zu cameras for %d hours: %zu frames played, %zu recordings deleted, %zu of them expired\n"
      "from hour 5 to the end: %td to %td descriptors, %zu to %zu bytes of heap\n",
      footage.plan.cameras.size(), static_cast<int>(footage.plan.length / 1h), frames_played,
      deleted, expired, settled.descriptors, latest.descriptors, settled.heap_bytes,
      latest.heap_bytes);
}

}  // namespace
}  // namespace brask::tovak
