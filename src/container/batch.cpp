#include "container/batch.h"

#include <algorithm>
#include <memory>

namespace brask::tovak::ps {

bool Batch::Add(Packet packet) {
  const std::uint64_t size = packet.Size();
  if (size > kPsMaxPacketSize || size % kPacketUnit != 0) return false;
  if (chain_.DataSize() >= SPsFrameRecord::kMaxOffset) return false;

  PacketHeader& header = packet.header;
  header.SetPreviousSize(chain_.LastPacketSize());
  const SPsFrameRecord& record =
      *std::construct_at(&records_.slots[count_++],
                         chain_.Next(header, static_cast<std::uint32_t>(size), packet.time));
  chain_.Append(record);

  const auto head = AddFraming(kPsPacketHeaderSize + EncodedExtraSize(packet.extra.size()));
  std::ranges::copy(header.bytes, head.begin());
  EncodeExtra(packet.extra, head.subspan(kPsPacketHeaderSize));
  AddPiece(packet.body);
  std::ranges::fill(AddFraming(packet.padding), 0);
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

std::span<std::uint8_t> Batch::AddFraming(std::size_t size) {
  const auto room = std::span(framing_).subspan(framing_size_, size);
  framing_size_ += size;
  AddPiece(room);
  return room;
}

void Batch::AddPiece(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return;
  if (piece_count_ != 0) {
    iovec& last = pieces_[piece_count_ - 1];
    if (static_cast<const std::uint8_t*>(last.iov_base) + last.iov_len == piece.data()) {
      last.iov_len += piece.size();
      return;
    }
  }
  pieces_[piece_count_++] = {const_cast<std::uint8_t*>(piece.data()), piece.size()};
}

}  // namespace brask::tovak::ps
