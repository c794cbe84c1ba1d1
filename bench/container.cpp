// One recording, written a group at a time and read a frame at a time, against the bare system
// calls on packets of the same sizes.

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/text.h"
#include "bench/suites.h"
#include "container/ps_file.h"

namespace brask::tovak::bench {
namespace {

constexpr std::size_t kGroupSize = 30;
constexpr std::size_t kGroups = 300;  // five minutes, as in a full recording
constexpr WallTime kStart = FromEpochSeconds(1'700'000'000);

class Workload {
 public:
  // An I-frame is seven times a P-frame.
  explicit Workload(std::size_t p_frame_size) {
    for (std::size_t n = 0; n < kGroupSize; ++n) {
      const std::size_t size = p_frame_size * (n == 0 ? 7 : 1);
      const auto& packet = packets_.emplace_back(kPsPacketHeaderSize + (size + 31) / 32 * 32, 0x55);
      group_.push_back({.kind = n == 0 ? PsFrameKind::kI : PsFrameKind::kP,
                        .payload = std::span(packet).subspan(kPsPacketHeaderSize, size)});
    }
    buffer_.resize(packets_[0].size());
    streams_[0].stream_id = 0xE0;
  }

  void Write() {
    SPsFile file;
    Require(PsFileCreateNew(file, "recording.ps", {}, streams_) == PsResult::kOk, "a recording");
    WallTime time = kStart;
    for (std::size_t n = 0; n < kGroups; ++n) {
      for (auto& frame : group_) PsFileSetFrameTime(frame, time += std::chrono::milliseconds(33));
      if (PsFileWriteFrames(file, group_, room_).written != kGroupSize)
        Require(false, "a whole group");
    }
  }

  void WriteBare() {
    const auto file = FileDescriptor::Open("bare", O_WRONLY | O_CREAT | O_EXCL);
    std::vector<iovec> pieces;
    for (auto& packet : packets_) pieces.push_back({packet.data(), packet.size()});
    for (std::size_t n = 0; n < kGroups; ++n) {
      if (::writev(file.Get(), pieces.data(), kGroupSize) <= 0) Require(false, "a bare write");
    }
  }

  void Read() {
    SPsFile file;
    Require(PsFileOpen(file, "recording.ps") == PsResult::kOk, "an open recording");
    const std::uint16_t set[] = {0};
    for (std::uint32_t n = 0; n < kGroups * kGroupSize; ++n) {
      SPsFrameInfo frame{.ordinal = n, .packet_buffer = buffer_};
      if (PsFileReadFrameOfSet(file, frame, set) != PsResult::kOk) Require(false, "a frame");
    }
  }

  // The same file, so that both find it in the same memory.
  void ReadBare() {
    const auto file = FileDescriptor::Open("recording.ps", O_RDONLY);
    ::lseek(file.Get(), kPsDataStart, SEEK_SET);
    for (std::size_t n = 0; n < kGroups * kGroupSize; ++n) {
      const auto size = std::ssize(packets_[n % kGroupSize]);
      if (::read(file.Get(), buffer_.data(), size) != size) Require(false, "a bare read");
    }
  }

 private:
  std::vector<std::vector<std::uint8_t>> packets_;
  std::vector<SPsFrameInfo> group_;
  PsWriteRoom room_;
  std::array<SPsStreamDesc, kPsStreamCount> streams_;
  std::vector<std::uint8_t> buffer_;
};

Trial Writing(Workload& workload, void (Workload::*write)()) {
  return [&workload, write] {
    for (const char* name : {"recording.ps", "recording.psi", "bare"}) ::unlink(name);
    return Time([&] { (workload.*write)(); });
  };
}

}  // namespace

std::vector<Result> Container(const std::filesystem::path& /*scratch*/) {
  std::vector<Result> results;
  // The baseline lacks the headers, the padding and the write to the index. With small frames they
  // alone leave bare system calls that write this layout near 0.9.
  for (const auto& [size, write_target] : {std::pair{14'000, 0.85}, {1'500, 0.85}}) {
    Workload workload(size);
    const std::string frames = Format("%g KB frames", size / 1000.0);
    results.push_back(SpeedAtLeast(write_target, "container: write " + frames + ", to bare writev",
                                   Writing(workload, &Workload::Write),
                                   Writing(workload, &Workload::WriteBare)));
    results.push_back(SpeedAtLeast(
        0.8, "container: read " + frames + ", to bare read",
        [&] { return Time([&] { workload.Read(); }); },
        [&] { return Time([&] { workload.ReadBare(); }); }));
  }
  return results;
}

}  // namespace brask::tovak::bench
