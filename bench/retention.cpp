// The walks of the record tree: the sweep, the clean-up and the search of the status report.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/file_descriptor.h"
#include "base/text.h"
#include "bench/suites.h"
#include "storage/cleanup.h"
#include "storage/file_system.h"
#include "storage/sweep.h"
#include "support/fake_eventer.h"
#include "support/log_capture.h"

namespace brask::tovak::bench {
namespace {

using namespace std::chrono_literals;

// The log lines that the sweep and clean-up trials look for spell this number out, so they have to
// change together.
constexpr int kRecordings = 100'000;
constexpr int kCameras = 32;
constexpr std::uint32_t kSystem = 0x00030000;

DeviceKey Camera(int number) { return DeviceKey(0, kSystem, number); }

// ftruncate gives the file a length without writing any data, which keeps planting 200,000 files
// cheap.
void Touch(const std::string& path) {
  const auto file = FileDescriptor::Open(path, O_WRONLY | O_CREAT);
  Require(file && ::ftruncate(file.Get(), 4096) == 0, "to create " + path);
}

// What the cameras recorded without a pause until an hour ago. Answers the hour directories.
std::vector<std::string> PlantTree(const std::string& drive, int recordings) {
  std::vector<std::string> directories;
  for (int n = 0; n < recordings; ++n) {
    // Each round of 32 recordings, one for each camera, shares a start: n = 0 to 31 begin one span
    // before the last hour, n = 32 to 63 two spans before it. 100,000 recordings make 3,125
    // rounds.
    const WallSeconds start = kTestEpoch - 1h - (n / kCameras + 1) * kRecordingSpan;
    const std::string directory = drive + HourDirectory(start);
    // The starts only go back in time, so the recordings of one hour follow each other and a
    // comparison with the last directory is enough.
    if (directories.empty() || directories.back() != directory) {
      CreateDirectories(directories.emplace_back(directory));
    }
    const auto path = drive + MakeHourPath(start) + Format("%08X.ps", Camera(n % kCameras).Value());
    Touch(path);
    // The clean-up trial expects "orphaned files:0", so every recording gets its index.
    Touch(IndexPathOf(path));
  }
  return directories;
}

// The least that a walk of the tree can cost: each directory is read once and, if asked, each
// recording gets one stat. The index files are listed but not given a stat.
Seconds BareListing(const std::vector<std::string>& directories, bool with_stat) {
  return Time([&] {
    for (const std::string& directory : directories) {
      DIR* listing = ::opendir(directory.c_str());
      while (const dirent* entry = ::readdir(listing)) {
        if (!with_stat || !std::string_view(entry->d_name).ends_with(".ps")) continue;
        struct stat status;
        ::fstatat(::dirfd(listing), entry->d_name, &status, 0);
      }
      ::closedir(listing);
    }
  });
}

// Times `work`, which must say in a log line that it saw every recording and deleted none.
Seconds TimeLogged(const char* proof, const std::function<void()>& work) {
  // Has to exist before the work starts, or the line that proves the work would be missed.
  LogCapture log(LogLevel::kInfo);
  const Seconds time = Time(work);
  std::string lines;
  for (const std::string& line : log.Take()) lines += line;
  Require(lines.find(proof) != std::string::npos, proof);
  return time;
}

// Nearly every recording is old enough to have its rule looked up, and each hour has bookmarks.
SweepInput HardestSweep(const std::string& drive) {
  SweepInput input{{drive}};
  for (int n = 0; n <= kCameras; ++n) {
    // PlantTree uses cameras 0 to 31, so number 32, with a rule of its own, owns no recording. The
    // bookmarks below name that camera too.
    input.rules.Set(InputKey::Video(Camera(n), 0), n < kCameras ? -365 : -1);
  }
  // One bookmark an hour for 300 hours, which reaches back beyond the oldest recording: at twelve
  // spans an hour, 3,125 rounds cover about 260 hours.
  for (int n = 0; n < 300; ++n) {
    const WallSeconds start = kTestEpoch - n * 1h;
    input.bookmarks.emplace("case", SBookmark{"b", {Camera(kCameras)}, start, start + 10min});
  }
  return input;
}

// Full reports after the first. Without its system's rules, no recording is deletable.
Seconds WarmReports(const std::string& drive, int count, bool deletable) {
  ::setenv("QARV_MNT_PATH", drive.c_str(), 1);
  FakeEventer eventer;
  CFileSystem storage(eventer, eventer.clock);
  storage.Initialize();
  if (deletable) storage.AddExpirationSource(kSystem);
  // The first report stays outside the clock, so that the loop below times only reports by a
  // storage that has already made one.
  storage.ReportStorageStatus();
  const Seconds time = Time([&] {
    for (int n = 0; n < count; ++n) storage.ReportStorageStatus();
  });
  // A time of -1 in the last status stands for no deletable recording. Checking both ways shows
  // that the rules had the effect that the trial counts on.
  const bool found = eventer.TakeStatus().back().find(R"(Time="-1")") == std::string::npos;
  Require(found == deletable, "the report to name the oldest deletable recording");
  return time;
}

}  // namespace

std::vector<Result> Retention(const std::filesystem::path& scratch) {
  const std::string drive = scratch / "large/0/";
  const std::string small_drive = scratch / "small/0/";
  const auto directories = PlantTree(drive, kRecordings);
  // 100,000 % 384 is 160, so this plants 544 recordings: a full hour of 384 and an oldest hour of
  // 160. The large tree ends the same way, with 160 left over after 260 full hours.
  PlantTree(small_drive, kRecordings % (12 * kCameras) + 12 * kCameras);  // The same oldest hour.

  FakeEventer eventer;
  const SweepInput input = HardestSweep(drive);
  // The trials share one tree over all rounds. That works because the sweep must report nothing
  // expired and the clean-up nothing empty or orphaned.
  const Trial listing = [&] { return BareListing(directories, /*with_stat=*/false); };
  const Trial sweep = [&] {
    return TimeLogged("files:100000/expired:0",
                      [&] { do_sweep(input, false, eventer.clock, eventer); });
  };
  const Trial cleanup = [&] {
    return TimeLogged("files:100000, empty files:0, orphaned files:0",
                      [&] { do_cleanup({drive}, {}, false, /*removing=*/true, eventer.clock); });
  };
  return {
      TimeAtMost(2, "sweep of 100,000 recordings / listing", sweep, listing),
      TimeAtMost(2, "clean-up of 100,000 recordings / listing and stat", cleanup,
                 [&] { return BareListing(directories, /*with_stat=*/true); }),
      TimeAtMost(
          1.5, "status report, 100,000 recordings / two hours of them",
          [&] { return WarmReports(drive, 100, /*deletable=*/true); },
          [&] { return WarmReports(small_drive, 100, /*deletable=*/true); }),
      TimeAtMost(
          0.1, "status report, 100,000 protected recordings / listing",
          [&] { return WarmReports(drive, 1, /*deletable=*/false); }, listing),
  };
}

}  // namespace brask::tovak::bench
