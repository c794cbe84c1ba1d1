// Recording through the built library, from the first Write to the last hand-back.

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/uio.h>

#include <cstdlib>

#include "base/clock.h"
#include "base/file_descriptor.h"
#include "base/text.h"
#include "bench/suites.h"
#include "tools/host/camera.h"
#include "tools/host/host.h"

namespace brask::tovak::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kGroupLength = 30;
constexpr std::size_t kIFrameWeight = 7;
constexpr std::int64_t kFrameIntervalMs = 33;
constexpr double kMiB = 1 << 20;

// Cameras with a stream each. Each repeats one group of frames, whose bytes are its own.
class Footage {
 public:
  Footage(std::uint32_t count, std::size_t p_frame_size)
      : p_frame_size_(p_frame_size), bytes_(count * GroupSize(), 0xA5) {
    for (std::uint32_t n = 0; n < count; ++n) {
      cameras.push_back({.device = n % 256, .system = standin::Camera::kSystem + (n / 256 << 16)});
    }
  }

  std::size_t GroupSize() const { return (kIFrameWeight + kGroupLength - 1) * p_frame_size_; }

  std::span<std::uint8_t> Frame(std::size_t camera, std::size_t number) {
    const auto group = std::span(bytes_).subspan(camera * GroupSize(), GroupSize());
    const std::size_t place = number % kGroupLength;
    if (place == 0) return group.first(kIFrameWeight * p_frame_size_);
    return group.subspan((kIFrameWeight + place - 1) * p_frame_size_, p_frame_size_);
  }

  std::vector<standin::Camera> cameras;

 private:
  std::size_t p_frame_size_;
  standin::Bytes bytes_;
};

// The module, configured for `footage`, on an empty drive that is cleared away afterwards.
class Recording {
 public:
  Recording(const fs::path& scratch, Footage& footage)
      : drive_(scratch / "drives/0/"), footage_(footage) {
    ::setenv("QARV_MNT_PATH", drive_.c_str(), 1);
    host_.Open();
    host_.Configure(standin::ConfigurationXml(footage.cameras));
    Settle();
  }
  ~Recording() {
    host_.Unload();
    fs::remove_all(drive_);
  }

  // The cameras take turns frame by frame. A group is written when the next begins, so one
  // I-frame of each stays on loan.
  void Record(std::size_t groups) {
    for (const std::size_t last = next_ / kGroupLength * kGroupLength + groups * kGroupLength;
         next_ <= last; ++next_) {
      for (std::size_t camera = 0; camera < footage_.cameras.size(); ++camera) Send(camera);
    }
    host_.Loans().WaitUntilAtMost(footage_.cameras.size());
  }

  // An update that names the drive closes every recording, as their age would.
  void RollOver() {
    host_.Configure(
        Format(R"(<Qarv Delta="1"><Storage ID="%u"><Drive Name="%s"/></Storage></Qarv>)",
               TOVAK_MODULE_ID, drive_.c_str()));
    Settle();
  }

  void RequireGroups(std::size_t groups) const {
    std::uintmax_t bytes = 0;
    for (const auto& file : fs::recursive_directory_iterator(drive_)) {
      if (file.path().extension() == ".ps") bytes += file.file_size();
    }
    Require(bytes > std::uintmax_t{groups} * footage_.cameras.size() * footage_.GroupSize(),
            "every frame on the drive");
  }

 private:
  void Send(std::size_t camera) {
    const std::uint8_t kind = next_ % kGroupLength == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P;
    const std::int64_t time_ms = start_ms_ + static_cast<std::int64_t>(next_) * kFrameIntervalMs;
    host_.LendFrame({footage_.cameras[camera].Provider(), time_ms, kind},
                    footage_.Frame(camera, next_));
  }

  void Settle() {
    host_.Sync();
    host_.TakeLog();
    host_.TakeXml();
  }

  const fs::path drive_;
  Footage& footage_;
  standin::Host host_{{}};
  const std::int64_t start_ms_ = SystemClock().Wall().time_since_epoch().count();
  std::size_t next_ = 0;
};

void WriteBareGroup(const FileDescriptor& file, Footage& footage, std::size_t camera) {
  std::array<iovec, kGroupLength> pieces;
  for (std::size_t n = 0; n < kGroupLength; ++n) {
    const auto frame = footage.Frame(camera, n);
    pieces[n] = {frame.data(), frame.size()};
  }
  const ssize_t written = ::writev(file.Get(), pieces.data(), kGroupLength);
  if (std::cmp_not_equal(written, footage.GroupSize())) Require(false, "a whole write");
}

Times WriteBare(const fs::path& directory, Footage& footage, std::size_t groups) {
  fs::create_directories(directory);
  std::vector<FileDescriptor> files;
  const Times times = TimeBoth([&] {
    for (std::size_t camera = 0; camera < footage.cameras.size(); ++camera) {
      files.push_back(FileDescriptor::Open(directory / std::to_string(camera), O_WRONLY | O_CREAT));
    }
    for (std::size_t n = 0; n < groups * files.size(); ++n) {
      WriteBareGroup(files[n % files.size()], footage, n % files.size());
    }
  });
  fs::remove_all(directory);
  return times;
}

// The module's CPU time includes the host's thread that lends the frames; the baseline is one
// thread that does all of its work.
Medians CompareWithBare(const fs::path& scratch, Footage footage, std::size_t groups) {
  const auto record = [&] {
    Recording recording(scratch, footage);
    const Times times = TimeBoth([&] { recording.Record(groups); });
    recording.RequireGroups(groups);
    return times;
  };
  return RunInTurn(record, [&] { return WriteBare(scratch / "bare", footage, groups); });
}

// A speed by wall time and one by CPU time, both from the same trials.
void AddSpeeds(std::vector<Result>& results, const std::string& workload, const Medians& medians,
               double wall_target, double cpu_target) {
  results.push_back(SpeedAtLeast(wall_target, workload + ", by wall time", medians.subject.wall,
                                 medians.baseline.wall));
  results.push_back(SpeedAtLeast(cpu_target, workload + ", by CPU time", medians.subject.cpu,
                                 medians.baseline.cpu));
}

struct Heap {
  static Heap Now() {
    const auto info = ::mallinfo2();
    return {static_cast<double>(info.uordblks + info.hblkhd) / kMiB,
            static_cast<double>(info.arena + info.hblkhd) / kMiB};
  }

  double in_use;
  double claimed;  // From the system: what is in use, and the gaps in between.
};

// The figures include the stand-in host's book of loans.
std::vector<Result> Memory(const fs::path& scratch) {
  constexpr int kWarmUp = 4;
  constexpr int kRollOvers = 40;
  Footage footage(512, 100);
  const Heap unloaded = Heap::Now();
  Recording recording(scratch, footage);
  Heap warm{};
  double peak = 0;
  for (int round = 1; round <= kWarmUp + kRollOvers; ++round) {
    recording.Record(1);
    peak = std::max(peak, Heap::Now().claimed - unloaded.in_use);
    recording.RollOver();
    if (round == kWarmUp) warm = Heap::Now();
  }
  const double growth = Heap::Now().in_use - warm.in_use;
  recording.RequireGroups(kWarmUp + kRollOvers);
  return {{"recorder: heap with 512 streams, MiB", peak, Result::Bound::kAtMost, 64, "at its peak"},
          {"recorder: heap growth with 512 streams, MiB", growth, Result::Bound::kAtMost, 0.25,
           Format("over %d roll-overs", kRollOvers)}};
}

// Each open recording takes two descriptors.
void RaiseDescriptorLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

std::vector<Result> Recorder(const fs::path& scratch) {
  RaiseDescriptorLimit();
  std::vector<Result> results = Memory(scratch);
  AddSpeeds(results, "recorder: 32 cameras, 14 KB frames",
            CompareWithBare(scratch, {32, 14'000}, 40), 0.9, 0.85);
  AddSpeeds(results, "recorder: 32 cameras, 1.5 KB frames",
            CompareWithBare(scratch, {32, 1'500}, 200), 0.65, 0.55);

  const Medians many = CompareWithBare(scratch, {256, 14'000}, 5);
  Result& row =
      results.emplace_back(SpeedAtLeast(0.6, "recorder: 256 cameras, 14 KB frames, new files",
                                        many.subject.wall, many.baseline.wall));
  row.detail += Format("; CPU %.1f ms against %.1f ms", many.subject.cpu.count() * 1000,
                       many.baseline.cpu.count() * 1000);
  return results;
}

}  // namespace brask::tovak::bench
