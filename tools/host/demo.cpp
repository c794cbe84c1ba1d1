/*
 * Records generated cameras in real time through a Host, then searches the recording and plays the
 * middle of it back. Sent frames are not kept: FrameAt builds the same frame again from a camera,
 * a frame number and `start_`, and PlayBack compares it with what comes back. Record sets
 * `start_`, so the timeline and the playback must follow it. A failed check leaves as an exception
 * from Require.
 */
#include "tools/host/demo.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>
#include <utility>

#include "tools/host/camera.h"
#include "tools/host/host.h"
#include "tools/host/replies.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

// Must divide 1000, because FrameAt steps by whole milliseconds: 25 gives 40 ms.
constexpr int kFramesPerSecond = 25;  // and per group
constexpr std::size_t kPFrameSize = 14'000;
constexpr int kTimelineWidth = 56;

// The complaint is built even when the condition holds, so it must not use what the condition
// guards.
void Require(bool condition, const std::string& complaint) {
  if (!condition) throw std::runtime_error(complaint);
}

std::string ClockTime(std::time_t time) {
  std::tm local{};
  char text[16];
  return {text, std::strftime(text, sizeof text, "%H:%M:%S", ::localtime_r(&time, &local))};
}

// Seconds count from the start of the recording: 1, 2, 5, 6, 9 and 10 move, 0, 3, 4, 7 and 8 do
// not.
bool IsMoving(const Camera& camera, int second) {
  return camera.mode == RecordMode::kMotion && (second % 4 == 1 || second % 4 == 2);
}

bool IsRecorded(const Camera& camera, int second) {
  return camera.mode == RecordMode::kContinuous || IsMoving(camera, second);
}

class Demo {
 public:
  explicit Demo(const Options& options)
      : host_({.log_threshold = options.log_threshold}), seconds_(options.seconds) {
    // Odd devices record continuously and even ones on motion. Each camera has a device of its
    // own, which lets Timeline match clips by device alone.
    for (int n = 1; n <= options.cameras; ++n) {
      cameras_.push_back({.device = static_cast<std::uint32_t>(n),
                          .mode = n % 2 == 1 ? RecordMode::kContinuous : RecordMode::kMotion});
    }
  }

  void Run() {
    host_.Open();
    CheckDrive(AskDriveStatus());
    host_.Configure(ConfigurationXml(cameras_));
    Record();
    ShowDrive(AskDriveStatus());
    ShowTimeline();
    PlayBack(seconds_ / 4, seconds_ - seconds_ / 4);
    host_.Close();
    host_.Unload();
    ShowLog();
    // Counted only after Unload, since buffers may come back until then.
    Require(host_.Loans().Outstanding() == 0 && host_.Loans().Strays() == 0,
            "not every buffer came back exactly once");
  }

 private:
  // Any update of the storage settings, even an empty one, is answered with a status report.
  DriveStatus AskDriveStatus() {
    host_.Configure(R"(<Qarv Delta="1"><Storage ID="327680"/></Qarv>)");
    // The report is posted by the module's worker, so TakeXml must wait until the request has been
    // handled.
    host_.Sync();
    ShowLog();
    const auto drive = FindDriveStatus(host_.TakeXml());
    Require(drive.has_value(), "the file system of " + fs::current_path().string() +
                                   " is too small to record on: it must hold at least 2 GB");
    Require(!drive->alarm, drive->name + ": " + drive->message);
    return *drive;
  }

  void CheckDrive(const DriveStatus& drive) const {
    // Compares a signed with an unsigned number without converting a negative one to a huge one.
    // Four cameras need 5 GB.
    Require(std::cmp_greater_equal(drive.free_gb, cameras_.size() + 1),
            drive.name + " has " + std::to_string(drive.free_gb) + " GB free, but " +
                std::to_string(cameras_.size() + 1) + " are needed: each camera reserves 1 GB");
  }

  Frame FrameAt(const Camera& camera, int number) const {
    // Each second opens with a key frame. Frame 30 is a P frame at 1200 ms, in second 1, so a
    // motion camera flags it.
    const bool key = number % kFramesPerSecond == 0;
    return camera.MakeFrame(start_ * 1000 + number * (1000 / kFramesPerSecond),
                            key ? TOVAK_FRAME_I : TOVAK_FRAME_P, (key ? 7 : 1) * kPFrameSize,
                            IsMoving(camera, number / kFramesPerSecond) ? TOVAK_FLAG_MOTION : 0);
  }

  // A group is written when the next begins, hence the one frame beyond the last second.
  void Record() {
    std::printf("Recording %zu camera(s) at %d frames a second\n", cameras_.size(),
                kFramesPerSecond);
    // The next whole second, so that the first frame is not already late.
    start_ = std::time(nullptr) + 1;
    double bytes = 0;
    // For 8 seconds this sends frames 0 to 200, and frame 200 opens the group that completes the
    // eighth second.
    for (int number = 0; number <= seconds_ * kFramesPerSecond; ++number) {
      for (const Camera& camera : cameras_) {
        Frame frame = FrameAt(camera, number);
        std::this_thread::sleep_until(std::chrono::system_clock::time_point{} +
                                      std::chrono::milliseconds{frame.time_ms});
        // The size must be read before the frame is moved away.
        bytes += static_cast<double>(frame.media.size());
        host_.SendFrame(std::move(frame));
      }
      if (number % kFramesPerSecond == 0) ShowProgress(number / kFramesPerSecond, bytes);
    }
  }

  void ShowProgress(int second, double bytes) {
    ShowLog();
    const bool last = second == seconds_;
    // Without a terminal the carriage return would not overwrite anything, so only the final line
    // is printed.
    if (!last && !on_terminal_) return;
    std::printf("  %d of %d s, %.1f MB sent%c", second, seconds_, bytes / 1e6, last ? '\n' : '\r');
    std::fflush(stdout);
  }

  static void ShowDrive(const DriveStatus& drive) {
    std::printf("\nDrive %s\n  %s, %d of %d GB free\n", drive.name.c_str(), drive.message.c_str(),
                drive.free_gb, drive.size_gb);
  }

  void ShowTimeline() {
    const SearchAnswer answer =
        host_.Search(SearchXml(SearchType::kSummary, cameras_, start_, start_ + seconds_, 1));
    Require(answer.result && answer.completed, "the summary search was not answered");
    const std::vector<Clip> clips = ReadClips(*answer.result);
    std::printf("\nTimeline from %s to %s (# recorded, M motion)\n", ClockTime(start_).c_str(),
                ClockTime(start_ + seconds_).c_str());
    for (const Camera& camera : cameras_) {
      std::printf("  camera %-2u %-10s %s\n", camera.device,
                  camera.mode == RecordMode::kMotion ? "on motion" : "continuous",
                  Timeline(camera, clips).c_str());
    }
  }

  std::string Timeline(const Camera& camera, const std::vector<Clip>& clips) const {
    std::string line(kTimelineWidth, '.');
    for (int column = 0; column < kTimelineWidth; ++column) {
      // Multiplies before dividing to keep the fraction: at 8 seconds column 6 is still second 0
      // and column 7 is second 1.
      const std::int64_t time = start_ + column * seconds_ / kTimelineWidth;
      const auto clip = std::ranges::find_if(clips, [&](const Clip& candidate) {
        return candidate.device == camera.device && candidate.start <= time &&
               time <= candidate.end;
      });
      if (clip != clips.end()) line[column] = clip->motion ? 'M' : '#';
    }
    return line;
  }

  // The number of the first frame from `number` on that the camera's mode records.
  static int NextRecorded(const Camera& camera, int number) {
    while (!IsRecorded(camera, number / kFramesPerSecond)) ++number;
    return number;
  }

  void PlayBack(int from, int to) {
    std::printf("\nPlaying back %s to %s\n", ClockTime(start_ + from).c_str(),
                ClockTime(start_ + to).c_str());
    // For each provider, the camera and the number of the frame due next.
    std::map<std::uint32_t, std::pair<Camera, int>> expected;
    for (const Camera& camera : cameras_) {
      // A motion camera may start later than `from`: frame 75 lies in the still second 3, so frame
      // 125 is expected first.
      expected[camera.Provider()] = {camera, NextRecorded(camera, from * kFramesPerSecond)};
    }

    int frames = 0;
    bool all_equal = true;
    const auto compare = [&](const SHostEventRecord& post) {
      if (post.type != TOVAK_TYPE_SEARCH_FRAME) return 0;
      auto& [camera, number] = expected[post.source];
      all_equal &= FrameOf(post) == FrameAt(camera, number);
      // Steps over the seconds that were not recorded. A lost frame leaves this number behind, so
      // the frames after it no longer match.
      number = NextRecorded(camera, number + 1);
      ++frames;
      return 0;
    };
    host_.Search(SearchXml(SearchType::kVideo, cameras_, start_ + from, start_ + to),
                 Host::kRequester, compare);

    Require(all_equal, "playback differs from what was sent");
    for (const auto& [provider, next] : expected) {
      // Equality alone would also hold for a playback that stopped early or sent nothing, so each
      // camera must have reached the end of the span.
      Require(next.second >= to * kFramesPerSecond, "frames are missing from the playback");
    }
    std::printf("  %d frames, each the same as sent, byte for byte\n", frames);
  }

  void ShowLog() {
    for (const LogLine& line : host_.TakeLog()) {
      // The escape sequence clears the rest of a progress line that ended in a carriage return.
      std::printf("%s  [%d] %s\n", on_terminal_ ? "\033[K" : "", line.level, line.text.c_str());
    }
  }

  Host host_;
  std::vector<Camera> cameras_;
  const int seconds_;
  std::int64_t start_ = 0;
  const bool on_terminal_ = ::isatty(STDOUT_FILENO) != 0;
};

}  // namespace

void RunDemo(const Options& options) {
  std::error_code error;
  fs::create_directories(options.directory / "drives" / "0", error);
  Require(!error, "cannot use " + options.directory.string() + ": " + error.message());
  fs::current_path(options.directory);
  // Taken after the change of directory, which makes it absolute even for a relative option. The
  // empty last part adds a trailing slash. The variable is set before Demo loads the module.
  const fs::path drive = fs::current_path() / "drives" / "0" / "";
  ::setenv("QARV_MNT_PATH", drive.c_str(), 1);

  Demo(options).Run();
  std::printf("\nThe recordings are in %s\n", drive.c_str());
}

}  // namespace standin
