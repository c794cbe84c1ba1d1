#include "container/batch.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace brask::tovak::ps {

void Batch::Start(const RecordChain& chain) {
  chain_ = chain;
  count_ = 0;
  staged_size_ = 0;
  copied_size_ = 0;
  piece_count_ = 0;
  staged_last_ = false;
}

// A header is laid out where it is written from, and a record is built in its slot: a copy of
// either would wait for the bytes just stored one by one.
PacketHeader& Batch::NextHeader() { return *::new (staged_.data() + staged_size_) PacketHeader; }

bool Batch::Add(const Packet& packet) {
  std::uint8_t* const head = staged_.data() + staged_size_;
  if (count_ == kCapacity || reinterpret_cast<std::uint8_t*>(packet.header) != head) return false;
  const std::uint64_t size = packet.Size();
  if (size > kPsMaxPacketSize || size % kPacketUnit != 0) return false;
  if (chain_.DataSize() >= SPsFrameRecord::kMaxOffset) return false;

  packet.header->SetPreviousSize(chain_.LastPacketSize());
  const SPsFrameRecord& record = *::new (&records_.slots[count_++]) SPsFrameRecord(
      chain_.Next(*packet.header, static_cast<std::uint32_t>(size), packet.time));
  chain_.Append(record);
  const std::size_t extra_size = EncodedExtraSize(packet.extra.size());
  if (extra_size != 0) EncodeExtra(packet.extra, {head + kPsPacketHeaderSize, extra_size});
  AddStaged(kPsPacketHeaderSize + extra_size);
  AddBody(packet.body);
  // Padding is shorter than a unit, and every packet has room for a whole unit of it.
  std::memset(staged_.data() + staged_size_, 0, kPacketUnit);
  AddStaged(packet.padding);
  return true;
}

std::span<SPsFrameRecord> Batch::Write(const FileDescriptor& data, std::int64_t data_start) {
  if (count_ == 0) return {};
  const std::int64_t begin = records_.slots[0].offset;
  const std::int64_t end =
      begin + data.WriteGathered(data_start + begin, {pieces_.data(), piece_count_});
  const std::span records(records_.slots.data(), count_);
  const auto complete = [end](const SPsFrameRecord& r) { return r.offset + r.size <= end; };
  return {records.begin(), std::ranges::partition_point(records, complete)};
}

std::span<std::uint8_t> Batch::Encode(const SPsFrameRecord* before,
                                      std::span<const SPsFrameRecord> records) {
  // Each record is encoded where it goes: a copy would wait for its bytes, stored one by one.
  std::uint8_t* out = encoded_.data();
  const auto encode = [&out](const SPsFrameRecord& record) {
    record.EncodeInto(std::span<std::uint8_t, SPsFrameRecord::kSize>(out, SPsFrameRecord::kSize));
    out += SPsFrameRecord::kSize;
  };
  if (before != nullptr) encode(*before);
  std::ranges::for_each(records, encode);
  return {encoded_.data(), out};
}

void Batch::AddStaged(std::size_t size) {
  if (size == 0) return;
  if (staged_last_) {
    pieces_[piece_count_ - 1].iov_len += size;
  } else {
    pieces_[piece_count_++] = {staged_.data() + staged_size_, size};
    staged_last_ = true;
  }
  staged_size_ += size;
}

void Batch::AddBody(std::span<const std::uint8_t> body) {
  if (body.empty()) return;
  if (body.size() <= kLargestCopiedBody && copied_size_ + body.size() <= kCopyRoom) {
    std::memcpy(staged_.data() + staged_size_, body.data(), body.size());
    copied_size_ += body.size();
    AddStaged(body.size());
    return;
  }
  pieces_[piece_count_++] = {const_cast<std::uint8_t*>(body.data()), body.size()};
  staged_last_ = false;
}

}  // namespace brask::tovak::ps
