#pragma once

#include <array>
#include <optional>
#include <span>

#include "container/batch.h"
#include "container/recording.h"

namespace brask::tovak::ps {

// Appends to a recording. Each step leaves files that can be read should it be the last: first
// the packets, then the links to their records, then the records. So a record never leads to
// nothing, and whichever records a reader finds, it can reach along their stream.
class Writer {
 public:
  // The files of `recording` are open and empty, apart from `preallocated` space.
  Writer(Recording& recording, bool preallocated)
      : recording_(recording), preallocated_(preallocated) {}

  [[nodiscard]] PsResult Start(const SPsProgramInfo& program,
                               std::span<const SPsStreamDesc, kPsStreamCount> streams);
  // Both lay out what they write in `batch`.
  [[nodiscard]] SPsRunResult WriteFrames(std::span<const SPsFrameInfo> frames, Batch& batch);
  [[nodiscard]] PsResult WritePacket(std::span<const std::uint8_t> bytes, Batch& batch);
  void Finish();

 private:
  [[nodiscard]] std::optional<Packet> MakePacket(const SPsFrameInfo& frame,
                                                 PacketHeader& header) const;
  SPsRunResult WriteBatch(std::span<const SPsFrameInfo> frames, Batch& batch);
  std::size_t Store(Batch& batch);
  std::size_t Link(std::span<SPsFrameRecord> records);
  std::size_t AppendRecords(std::span<const SPsFrameRecord> records, Batch& batch);
  // All that a written record changes, but the chain.
  void Count(const SPsFrameRecord& record);
  bool WriteIndex(std::int64_t position, std::span<const std::uint8_t> bytes);
  bool WriteClips();
  void FinishIndex();

  Recording& recording_;
  bool preallocated_;
  std::uint8_t stream_kind_ = 0;
  std::array<std::uint8_t, kPsStreamCount> stream_ids_{};
  RecordChain chain_;
  // Each stream's last record, so that it can be given its link without reading the index.
  std::array<SPsFrameRecord, kPsStreamCount> last_records_;
  std::uint8_t last_stream_ = 0;
};

}  // namespace brask::tovak::ps
