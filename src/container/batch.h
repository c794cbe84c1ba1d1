#pragma once

#include <sys/uio.h>

#include <array>
#include <span>

#include "base/file_descriptor.h"
#include "container/index_records.h"

namespace brask::tovak::ps {

// Packets that go to the disk in one vectored write, and their index records. At about 130 KB it
// belongs on no thread's stack: a writer borrows one for each write and starts it afresh, so that
// an open recording holds no buffer and a write allocates nothing.
class Batch {
 public:
  static constexpr std::size_t kCapacity = 256;

  Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Empties the batch for packets that are to follow those of `chain`.
  void Start(const RecordChain& chain);

  // Where the next packet's header is laid out, so that it is written from there.
  [[nodiscard]] PacketHeader& NextHeader();
  // Takes a packet whose header is the next one. False once the batch holds kCapacity packets, and
  // for a packet that the format has no room for. Its body must stay where it is until the write,
  // unless it is small enough to be copied.
  [[nodiscard]] bool Add(const Packet& packet);

  [[nodiscard]] std::size_t Count() const { return count_; }
  // The chain that follows all the packets added.
  [[nodiscard]] const RecordChain& Chain() const { return chain_; }

  // Once for each start. Answers the records of the packets that were written in full.
  [[nodiscard]] std::span<SPsFrameRecord> Write(const FileDescriptor& data,
                                                std::int64_t data_start);

  // The bytes of `records`, which are at most kCapacity, after those of `before` if there is one.
  // They last until the next call.
  [[nodiscard]] std::span<std::uint8_t> Encode(const SPsFrameRecord* before,
                                               std::span<const SPsFrameRecord> records);

 private:
  static constexpr std::size_t kMostFraming =
      kPsPacketHeaderSize + EncodedExtraSize(kPsMaxExtraSize) + kPacketUnit;
  // The kernel copies each piece of a write at a cost of its own, and for a small body that costs
  // more than copying it beside its framing: then a run of small packets goes as one piece.
  static constexpr std::size_t kLargestCopiedBody = 2048;
  static constexpr std::size_t kCopyRoom = 64 * 1024;

  // The next `size` staged bytes, which the caller has filled.
  void AddStaged(std::size_t size);
  void AddBody(std::span<const std::uint8_t> body);

  // Room for the records, each built as its packet is added: most batches hold a group of frames,
  // and building all the records up front would cost more than the frames themselves.
  union Records {
    Records() {}  // NOLINT(modernize-use-equals-default): a default would build every record
    std::array<SPsFrameRecord, kCapacity> slots;
  };

  RecordChain chain_;
  std::size_t count_ = 0;
  std::size_t staged_size_ = 0;
  std::size_t copied_size_ = 0;  // of the bodies among the staged bytes
  std::size_t piece_count_ = 0;
  bool staged_last_ = false;  // the last piece ends where the staged bytes do
  Records records_;
  // The framing and the small bodies. Whatever lies side by side here goes as one piece, such as a
  // packet's padding and the next header.
  // A full batch still has room for the header that is laid out before it is refused.
  std::array<std::uint8_t, kCapacity * kMostFraming + kCopyRoom + kPsPacketHeaderSize> staged_;
  std::array<iovec, 2 * kCapacity + 1> pieces_;
  std::array<std::uint8_t, (1 + kCapacity) * SPsFrameRecord::kSize> encoded_;
};

}  // namespace brask::tovak::ps
