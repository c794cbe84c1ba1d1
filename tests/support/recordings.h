#pragma once

// Real recordings, written without the recorder, and a drive source to find them by.

#include <chrono>
#include <string>
#include <vector>

#include "container/ps_file.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Encoder 0 of device 1 of system 0x00030000.
inline constexpr StreamId kTestStream{0x00030180};

struct TestFrame {
  // What the frame holds, such as "2@1748858400500".
  [[nodiscard]] std::string Payload() const;

  std::uint16_t stream;
  WallTime time;
  PsFrameKind kind;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> extra;
};
using TestFrames = std::vector<TestFrame>;

// One frame a second on each of `streams`, in turn. Every fourth video frame is an I-frame.
TestFrames Footage(WallTime start, int seconds, const std::vector<std::uint16_t>& streams = {0});

// Writes a recording, named as the recorder would, and answers its path. Stream n records input
// n % 16: 640 x 480 video of standard 27, or audio of standard 5 with 160 samples at 16 kHz.
std::string WriteRecording(const std::string& drive, WallSeconds opened, const TestFrames& frames,
                           StreamId source = kTestStream);

// Overwrites part of a file.
void Damage(const std::string& path, std::int64_t offset, const std::string& bytes);

struct TestDrives final : FileSystemBase {
  DriveList GetDrives(DriveKinds kinds, const ArchiveFilter* filter) const override;
  ArchiveTargets GetCloudDrives(DriveKinds kinds, const ArchiveFilter* filter) const override;

  DriveList local;
  ArchiveTargets archives;  // The id of each is its position.
};

}  // namespace brask::tovak
