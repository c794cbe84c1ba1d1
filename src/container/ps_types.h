#pragma once

// The values that go into and come out of a recording.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace brask::tovak {

// Streams 0 to 15 are video, 16 to 31 audio.
inline constexpr std::uint16_t kPsStreamCount = 32;
inline constexpr std::uint16_t kPsFirstAudioStream = 16;
// In place of a stream index: all frames of the recording, in write order.
inline constexpr std::uint16_t kPsWholeRecording = 65535;

// Where the first packet lies. A data file cut off here still opens beside its index.
inline constexpr std::int64_t kPsDataStart = 1978;
inline constexpr std::size_t kPsPacketHeaderSize = 32;
inline constexpr std::size_t kPsMaxPacketSize = 0x3FFFFF;
inline constexpr std::size_t kPsMaxExtraSize = 87;

[[nodiscard]] inline std::string IndexPathOf(std::string_view data_path) {
  return std::string(data_path) + 'i';
}

// The numbers appear in log lines.
enum class PsResult {
  kOk = 0,
  kInvalid = -1,  // a bad argument, the wrong state, or a file that breaks the format
  kOpenFailed = -2,
  kSeekFailed = -3,
  kReadFailed = -4,
  kWriteFailed = -5,
};

constexpr int ToInt(PsResult result) { return static_cast<int>(result); }

enum class PsFrameKind : std::uint8_t { kAudio = 0, kI = 1, kP = 2, kB = 3 };

// Whether decoding can start at a frame of this kind.
constexpr bool StandsAlone(PsFrameKind kind) { return kind <= PsFrameKind::kI; }

struct SPsProgramInfo {
  bool operator==(const SPsProgramInfo&) const = default;

  // While bit 7 is clear, the two low bits are the context of every frame that the writer builds.
  std::uint8_t stream_kind = 0;
  std::array<std::uint8_t, 3> bytes{};
  std::array<std::uint32_t, 4> words{};
  std::string name;       // cut to 32 characters
  std::uint8_t flag = 0;  // must be 0 at creation
};

struct SPsStreamDesc {
  bool operator==(const SPsStreamDesc&) const = default;

  std::uint8_t stream_type = 0;
  // Decides where frames are indexed: 0xE0 + n or 0xD0 + n is stream n, 0xC0 + n stream 16 + n.
  std::uint8_t stream_id = 0;
  std::uint8_t width16 = 0;  // video: pixels / 16
  std::uint8_t height16 = 0;
  std::uint8_t input = 0;
  std::uint8_t flags = 0;  // on reading: those of all its frames together
  std::array<std::uint8_t, 2> bytes{};
  std::array<std::uint32_t, 4> words{};
  std::string name;  // cut to 32 characters
  std::uint8_t context = 0;
  bool audio_flag = false;
  std::uint16_t buffer_samples = 0;
  std::uint16_t sample_rate = 0;
};

// One frame, on its way into a recording or out of it. It owns none of the bytes.
struct SPsFrameInfo {
  std::uint16_t stream = 0;
  PsFrameKind kind = PsFrameKind::kAudio;
  std::uint8_t flags = 0;    // bits 7 to 5: 0x80 motion, 0x40 alarm
  std::uint8_t input = 0;    // 4 bits are stored
  std::uint8_t context = 0;  // 2 bits are stored

  // UTC, with the year in full and the month from 1 to 12. See PsFileSetFrameTime.
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t millisecond = 0;

  // A whole packet without its padding. A read points it into `packet_buffer`, or into the
  // PsReadAhead that it read through. A write that finds it not empty stores it as it is and takes
  // only `stream` and `flags` from this record.
  std::span<const std::uint8_t> packet;
  // At most kPsMaxExtraSize bytes, of which only whole groups of three are stored, each without its
  // last bit. A read points it into `extra_buffer`.
  std::span<const std::uint8_t> extra;

  // For writing.
  std::span<const std::uint8_t> payload;
  std::uint16_t pts_offset_ms = 0;

  // For reading: the wanted frame, counted from 0, and where its bytes go. Without a packet buffer
  // the frame is only described, and the data file is not touched.
  std::uint32_t ordinal = 0;
  std::span<std::uint8_t> packet_buffer;
  std::span<std::uint8_t> extra_buffer;

  // Set by a read that finds the frame in the index, even when its packet cannot be read.
  std::int64_t offset = 0;  // of the packet in the data file
  std::uint32_t size = 0;   // of the packet with its padding: what `packet_buffer` must hold
  std::uint32_t ms_of_day = 0;
  std::uint16_t packed_date = 0;
  std::uint16_t frames_since_key = 0;
};

struct SPsTimeRange {
  SPsFrameInfo first;
  SPsFrameInfo last;
};

// Frames of one stream with equal flags and no gap of more than a second. The times are UTC.
struct SPsClipInfo {
  std::uint8_t stream = 0;
  std::uint8_t flags = 0;
  std::tm start{};
  std::tm end{};
};

struct SPsRunResult {
  std::size_t written = 0;          // the first so many frames of the run are in the recording
  PsResult result = PsResult::kOk;  // why the next one is not
};

}  // namespace brask::tovak
