/*
 * Merges a downloaded byte range into the mirror's file so that a packet gets a complete start
 * code there only after its bytes are on disk. The constructor walks the packets in the working
 * file and notes the last start code byte of each as its seal. MergeInto then copies everything
 * but the seals, syncs, and writes the seals at the end. A last packet that the range cuts off
 * stays without its seal.
 */
#include "archiving/mirror_range.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "container/packet.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;

constexpr std::uint64_t kSealOffset = ps::kStartCode.size() - 1;
constexpr std::size_t kCopyBufferSize = 256 << 10;
// The pack header and the program stream map have start codes too, with lower ids.
constexpr std::uint8_t kFirstStreamId = 0xC0;

// The size of the packet at `offset`, if one starts there. A header that is itself cut off reads
// as the least that a packet can be.
std::optional<std::uint64_t> PacketSizeAt(const FileDescriptor& file, std::uint64_t offset,
                                          std::uint64_t end) {
  if (offset >= end) return std::nullopt;
  ps::PacketHeader header;
  const auto wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(header.bytes.size(), end - offset));
  if (file.ReadAt(offset, header.bytes.data(), wanted) != wanted) {
    ThrowFileError("read", "a working file");
  }
  // When the range ends right after the start code there is no id to check, and the start code
  // alone makes it a packet.
  const bool has_id = wanted > ps::kStartCode.size();
  if (!header.HasStartCode() || (has_id && header.bytes[ps::kStartCode.size()] < kFirstStreamId)) {
    return std::nullopt;
  }
  // The lower bound keeps the walk in FindSeals moving forward. It also puts a packet with a cut
  // header past the end of the range, so that it is recognised as cut.
  return std::max<std::uint64_t>(header.Size(), header.bytes.size());
}

bool Copy(const FileDescriptor& from, const FileDescriptor& to, std::uint64_t offset,
          std::uint64_t end, std::vector<char>& buffer) {
  while (offset < end) {
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
    if (from.ReadAt(offset, buffer.data(), size) != size) return false;
    if (!to.WriteAt(offset, buffer.data(), size)) return false;
    offset += size;
  }
  return true;
}

}  // namespace

MirrorRange::MirrorRange(WorkingFile& source, s3::ByteRange range, bool ends_object)
    : source_(source), range_(range) {
  FindSeals(ends_object);
  // DownloadTransfer may instead have CreateTarget make the file from the working file, which does
  // not go through WriteSeals. The cut packet therefore loses its seal in the source as well.
  if (last_is_cut_) source_.Write(seals_.back(), std::string(1, '\0'));
}

void MirrorRange::FindSeals(bool ends_object) {
  const auto size_at = [this](std::uint64_t at) {
    return PacketSizeAt(source_.File(), at, range_.End());
  };
  std::uint64_t at = range_.offset;
  // A range from the front of the file may begin with the header, which is no packet; the walk
  // then starts where the packets do.
  if (at < kPsDataStart && !size_at(at)) at = kPsDataStart;
  // For packets of 500 and 700 bytes from 5000 on and a range ending at 6000, `at` goes from 5000
  // to 5500 to 6200, and the second packet is cut.
  while (const auto size = size_at(at)) {
    seals_.push_back(at + kSealOffset);
    at += *size;
  }
  // A packet that ends exactly at the end of the range is whole. At the end of the object nothing
  // more can follow, so there the last packet keeps its seal.
  last_is_cut_ = !seals_.empty() && at > range_.End() && !ends_object;
}

bool MirrorRange::MergeInto(const std::string& path) const {
  // Nothing but a regular file takes the range: a FIFO would hold the transfer for ever.
  const auto target = FileDescriptor::OpenRegular(path, O_WRONLY);
  // False means just that there is no file yet, which lets DeliverRange create one; other failures
  // throw.
  if (!target && errno == ENOENT) return false;
  // The order of these conditions is the order of the writes: the sync must lie between the data
  // and the seals.
  if (!target || !CopyAllButSeals(target) || ::fdatasync(target.Get()) != 0 ||
      !WriteSeals(target)) {
    ThrowFileError("write", path);
  }
  return true;
}

bool MirrorRange::CopyAllButSeals(const FileDescriptor& target) const {
  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t offset = range_.offset;
  // With seals at 10 and 50 in a range from 8 up to 60, this copies 8 to 9, 11 to 49 and 51 to 59.
  for (const std::uint64_t seal : seals_) {
    if (!Copy(source_.File(), target, offset, seal, buffer)) return false;
    offset = seal + 1;
  }
  return Copy(source_.File(), target, offset, range_.End(), buffer);
}

bool MirrorRange::WriteSeals(const FileDescriptor& target) const {
  // `last_is_cut_` is set only when there are seals, so stepping back by one stays within the
  // vector.
  return std::all_of(
      seals_.begin(), seals_.end() - (last_is_cut_ ? 1 : 0),
      [&](std::uint64_t seal) { return target.WriteAt(seal, &ps::kStartCode.back(), 1); });
}

}  // namespace qo::archiving
