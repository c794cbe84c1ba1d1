/*
 * Lets tests write recordings from made-up frames and compare what is read back. Tests describe
 * frames as Shots, by hand or through Footage; Write turns them into frames with ToFrame and
 * passes them to the writer. ExpectFrames reads each frame from the reader and turns it back with
 * ToShot, so that plain values are compared. Writer and reader use the same path, so Create comes
 * before Open.
 */
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>

#include <numeric>
#include <vector>

#include "base/text.h"
#include "container/ps_file.h"
#include "support/files.h"

namespace brask::tovak {

using Bytes = std::vector<std::uint8_t>;
using enum PsResult;
using enum PsFrameKind;

// 2024-03-15 10:00:00 UTC.
inline constexpr std::int64_t kTenOClock = 1'710'496'800;
inline constexpr std::size_t kFirstRecord = 1088;

inline std::string Hex(std::string_view digits) {
  std::string bytes;
  for (std::size_t n = 0; n < digits.size(); ++n) {
    if (digits[n] == ' ') continue;
    // The inner n++ and the loop's ++n together step over a pair of digits, so spaces may stand
    // only between pairs: "0A FF" gives the two bytes 0x0A and 0xFF.
    bytes += static_cast<char>(ParseNumber<int>(digits.substr(n++, 2), 16).value());
  }
  return bytes;
}

inline Bytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

// A frame that owns its bytes.
struct Shot {
  bool operator==(const Shot&) const = default;

  std::uint16_t stream = 0;
  PsFrameKind kind = kI;
  std::uint8_t flags = 0;
  std::int64_t ms = 0;  // after kTenOClock
  Bytes payload;
  Bytes extra;
};

// GoogleTest calls this when a comparison fails. Shots that differ only in kind, flags, extra or
// the content of the payload print alike.
inline void PrintTo(const Shot& shot, std::ostream* out) {
  *out << "stream " << shot.stream << " at " << shot.ms << ", " << shot.payload.size() << " bytes";
}

inline SPsFrameInfo ToFrame(const Shot& shot) {
  SPsFrameInfo frame{.stream = shot.stream, .kind = shot.kind, .flags = shot.flags};
  // These match what the RecordingTest constructor gives each stream. ToShot drops both, so
  // comparing shots does not check them.
  frame.input = shot.stream == 0 ? 17 : 2;
  frame.context = shot.stream == 0 ? 5 : 0;
  frame.payload = shot.payload;
  frame.extra = shot.extra;
  PsFileSetFrameTime(frame, FromEpochSeconds(kTenOClock) + std::chrono::milliseconds(shot.ms));
  return frame;
}

inline Shot ToShot(const SPsFrameInfo& frame) {
  // A PES packet has nine bytes, the last of which counts the optional header bytes that follow,
  // and then the payload. With packet[8] at 5, the payload starts at offset 14.
  const auto payload = frame.packet.subspan(frame.packet[8] + 9);
  return {frame.stream,
          frame.kind,
          frame.flags,
          PsFileFrameTimeScaled(frame, 1000) - kTenOClock * 1000,
          {payload.begin(), payload.end()},
          {frame.extra.begin(), frame.extra.end()}};
}

// Streams 0, 3 and 17 in uneven turns, with changes of flags that make several clips.
inline std::vector<Shot> Footage(std::size_t count) {
  std::vector<Shot> shots;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint16_t stream = std::array<std::uint16_t, 7>{0, 0, 3, 17, 0, 3, 3}[n % 7];
    const PsFrameKind video_kind = n % 5 == 0 ? kI : kP;
    Shot& shot = shots.emplace_back(Shot{stream, stream == 17 ? kAudio : video_kind});
    // Frames 9 to 17, 27 to 35 and so on carry the flag.
    if (n / 9 % 2 != 0) shot.flags = 0x80;
    shot.ms = 40 * n;
    // Sizes stay below 200 and include an empty payload: frame 0 has no bytes, frame 6 has 222 %
    // 200 = 22.
    shot.payload.assign(n * 37 % 200, static_cast<std::uint8_t>(n));
    shot.extra.assign(n % 3 * 3, 0xF6);
  }
  return shots;
}

class RecordingTest : public testing::Test {
 protected:
  RecordingTest() {
    for (std::uint8_t n = 0; n < kPsStreamCount; ++n) {
      // Streams 0 to 15 get the MPEG video ids 0xE0 to 0xEF. From 16 on, the sum starts at 0xC0,
      // the first audio id, so stream 17 gets 0xC1.
      streams_[n].stream_id = static_cast<std::uint8_t>((n < 16 ? 0xE0 : 0xB0) + n);
      streams_[n].input = n == 0 ? 17 : 2;
      streams_[n].context = n == 0 ? 5 : 0;
    }
    std::iota(all_streams_.begin(), all_streams_.end(), 0);
  }

  PsResult Create() { return PsFileCreate(writer_, path_, program_, streams_, expected_size_); }
  PsResult Open() { return PsFileOpen(reader_, path_); }

  SPsRunResult Write(std::span<const Shot> shots) {
    std::vector<SPsFrameInfo> frames;
    std::ranges::transform(shots, std::back_inserter(frames), ToFrame);
    return PsFileWriteFrames(writer_, frames, room_);
  }

  void Record(std::span<const Shot> shots) {
    ASSERT_EQ(Create(), kOk);
    ASSERT_EQ(Write(shots).written, shots.size());
    PsFileClose(writer_);
  }

  static void Damage(const std::string& path, std::int64_t offset, std::string_view hex) {
    const std::string bytes = Hex(hex);
    ASSERT_TRUE(FileDescriptor::Open(path, O_WRONLY).WriteAt(offset, bytes.data(), bytes.size()));
  }

  SPsFrameInfo Wanted(std::uint32_t ordinal, std::uint16_t stream = kPsWholeRecording) {
    // Every request lends the same two buffers, so count on a frame's bytes only until the next
    // read; ToShot copies them.
    return {.stream = stream, .ordinal = ordinal, .packet_buffer = buffer_, .extra_buffer = extra_};
  }

  PsResult Read(std::uint32_t ordinal, std::uint16_t stream = kPsWholeRecording) {
    frame_ = Wanted(ordinal, stream);
    return PsFileReadFrame(reader_, frame_);
  }

  // The reader has just these frames: in the whole recording, by stream and by set.
  void ExpectFrames(std::span<const Shot> shots) {
    ASSERT_EQ(PsFileGetFrameCount(reader_, kPsWholeRecording), shots.size());
    std::array<std::uint32_t, kPsStreamCount> counts{};
    for (std::uint32_t n = 0; n < shots.size(); ++n) {
      // The frame's ordinal within its own stream. With streams 0, 0, 3, 17, 0, the frame at n = 4
      // is number 2 of stream 0.
      const std::uint32_t in_stream = counts[shots[n].stream]++;
      ASSERT_EQ(Read(n), kOk) << n;
      ASSERT_EQ(ToShot(frame_), shots[n]);
      ASSERT_EQ(Read(in_stream, shots[n].stream), kOk) << n;
      ASSERT_EQ(ToShot(frame_), shots[n]);
      // Starts afresh from the overall ordinal, because the read below replaces it with the one
      // within the stream.
      frame_ = Wanted(n);
      ASSERT_EQ(PsFileReadFrameOfSet(reader_, frame_, all_streams_), kOk) << n;
      ASSERT_EQ(ToShot(frame_), shots[n]);
      ASSERT_EQ(frame_.ordinal, in_stream);
    }
    // Includes the streams without any shots, whose count must be 0.
    for (const auto stream : all_streams_) {
      EXPECT_EQ(PsFileGetFrameCount(reader_, stream), counts[stream]);
    }
  }

  // Each as "stream flags start-end", in seconds after kTenOClock.
  std::vector<std::string> Clips() {
    std::vector<std::string> clips;
    for (SPsClipInfo clip; PsFileReadClip(reader_, std::uint32_t(clips.size()), clip) == kOk;) {
      clips.push_back(Format("%d %02X %d-%d", clip.stream, clip.flags,
                             int(MakeUtc(&clip.start) - kTenOClock),
                             int(MakeUtc(&clip.end) - kTenOClock)));
    }
    // The loop ends at any result but kOk, so this catches a read that failed before the last
    // clip.
    EXPECT_EQ(clips.size(), reader_.ClipCount());
    return clips;
  }

  TempDir directory_;
  // Built from directory_, which must therefore stay declared above it.
  const std::string path_ = directory_ / "r.ps";
  const std::string index_path_ = directory_ / "r.psi";
  SPsProgramInfo program_{.stream_kind = 0x80};
  std::array<SPsStreamDesc, kPsStreamCount> streams_;
  std::int32_t expected_size_ = 0;  // of the recordings that Create starts
  std::array<std::uint16_t, kPsStreamCount> all_streams_;
  SPsFile writer_;
  PsWriteRoom room_;
  SPsFile reader_;
  SPsFrameInfo frame_;
  Bytes buffer_ = Bytes(1024);
  Bytes extra_ = Bytes(128);
};

}  // namespace brask::tovak
