#pragma once

#include <array>
#include <span>

#include "container/index_records.h"

namespace brask::tovak::ps {

struct SPsStreamEntry {
  std::uint32_t count = 0;
  std::uint32_t first_record = 0;
  std::uint32_t last_record = 0;
  Period period;
  std::uint8_t input = 0;
  std::uint8_t flags = 0;
  std::uint8_t context = 0;
};

// The header of the index, with the stream table that follows it.
struct SPsIndexHeader {
  static constexpr std::size_t kHeaderSize = 64;
  static constexpr std::size_t kEntrySize = 32;
  static constexpr std::size_t kMaxSize = kHeaderSize + kPsStreamCount * kEntrySize;
  // Where `record_count` lies. While it is 0 there, the index counts as unfinished.
  static constexpr std::size_t kRecordCountOffset = 20;

  // Which time ends a period when frames are out of order.
  enum class End { kLastAdded, kLatest };

  // `start` is the first kMaxSize bytes of the index, or as many as there are.
  [[nodiscard]] PsResult Parse(std::span<const std::uint8_t> start);
  // Always with a record count of 0, which the writer fills in last.
  [[nodiscard]] std::array<std::uint8_t, kMaxSize> EncodeUnfinished() const;

  [[nodiscard]] std::int64_t Size() const { return kHeaderSize + entry_count * kEntrySize; }

  void Add(const SPsFrameRecord& record, End end);
  // Leaves what was known at creation.
  void ForgetFrames();

  std::uint32_t entry_count = kPsStreamCount;
  std::uint32_t record_count = 0;
  std::uint32_t clip_record_size = 0;
  std::uint32_t clip_count = 0;
  Period period;
  std::array<SPsStreamEntry, kPsStreamCount> streams;
};

}  // namespace brask::tovak::ps
