/*
 * Packs up to four open files into one: part 0 as it is, then a little-endian header, then parts
 * 2, 3 and 1. Copying the listed parts yields the positions and sizes for the header's two tables,
 * so the header is written last, into the gap left for it. The total size is checked before a byte
 * is written, and the output is closed once writing has been tried.
 */
#include "container/ps_bundle.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/byte_order.h"

namespace brask::tovak {
namespace {

constexpr std::int64_t kSizeLimit = 0xF0000000;

enum HeaderField {
  kNarrowTable = 0,
  kHeaderSize = 24,
  kWideTable = 32,
  kByte = 80,
  kForm = 81,
  kWord = 88,
};

// The parts after the header, in the order of the file.
constexpr struct {
  std::size_t part;
  std::size_t row;  // in the tables
  bool optional;
  PsResult failure;
} kListedParts[] = {{2, 0, false, PsResult::kSeekFailed},
                    {3, 2, true, PsResult::kReadFailed},
                    {1, 1, false, PsResult::kWriteFailed}};

std::vector<std::uint8_t> EmptyHeader(SPsBundleForm form) {
  std::vector<std::uint8_t> header(form.form != 0 ? 96 : 80);
  StoreLittle<std::uint32_t>(&header[kHeaderSize], static_cast<std::uint32_t>(header.size()));
  if (form.form != 0) {
    header[kByte] = form.byte;
    header[kForm] = form.form;
    StoreLittle<std::uint32_t>(&header[kWord], form.word);
  }
  return header;
}

// Puts the value in both tables; one past 32 bits becomes 0xFFFFFFFF in the narrow table and stays
// whole in the wide one. Cell 5, the last in use, fills bytes 20 to 23 and 72 to 79, so the wide
// table ends where an 80-byte header does.
void StoreCell(std::span<std::uint8_t> header, std::size_t cell, std::int64_t value) {
  const auto narrow = static_cast<std::uint32_t>(std::min<std::int64_t>(value, 0xFFFFFFFF));
  StoreLittle<std::uint32_t>(&header[kNarrowTable + 4 * cell], narrow);
  StoreLittle<std::int64_t>(&header[kWideTable + 8 * cell], value);
}

// Answers the size of the part.
std::optional<std::int64_t> Copy(const FileDescriptor& part, const FileDescriptor& output,
                                 std::int64_t position) {
  const auto size = part.Size();
  if (!size || position < 0) return std::nullopt;
  std::vector<std::uint8_t> block(1 << 16);
  // The last block shrinks to what is left: 70000 bytes go as 65536 and 4464.
  for (std::int64_t done = 0; done < *size; done += std::ssize(block)) {
    block.resize(static_cast<std::size_t>(std::min<std::int64_t>(*size - done, std::ssize(block))));
    if (part.ReadAt(done, block.data(), block.size()) != block.size()) return std::nullopt;
    if (!output.WriteAt(position + done, block.data(), block.size())) return std::nullopt;
  }
  return size;
}

PsResult Assemble(const std::array<FileDescriptor, 4>& parts, const FileDescriptor& output,
                  std::span<std::uint8_t> header) {
  // Part 0 starts at the output's current position. A failed lseek gives -1, which Copy refuses.
  if (!Copy(parts[0], output, ::lseek(output.Get(), 0, SEEK_CUR))) return PsResult::kOpenFailed;
  const auto header_position = output.Size();
  if (!header_position) return PsResult::kWriteFailed;
  std::int64_t position = *header_position + std::ssize(header);
  for (const auto& listed : kListedParts) {
    // The cells of a skipped part stay zero, and the next part takes its place.
    if (listed.optional && !parts[listed.part]) continue;
    const auto size = Copy(parts[listed.part], output, position);
    if (!size) return listed.failure;
    StoreCell(header, 2 * listed.row, position);
    StoreCell(header, 2 * listed.row + 1, *size);
    position += *size;
  }
  const bool written = output.WriteAt(*header_position, header.data(), header.size());
  return written ? PsResult::kOk : PsResult::kWriteFailed;
}

}  // namespace

PsResult PsFileWriteBundle(const std::array<FileDescriptor, 4>& parts, FileDescriptor& output,
                           SPsBundleForm form) {
  auto header = EmptyHeader(form);
  std::int64_t size = std::ssize(header);
  // Clamping each size keeps the sum far from overflow, and a single clamped part still reaches
  // the limit.
  for (const FileDescriptor& part : parts) size += std::min(part.Size().value_or(0), kSizeLimit);
  if (size >= kSizeLimit) return PsResult::kInvalid;

  const PsResult result = Assemble(parts, output, header);
  const bool closed = output.Close();
  // A failed close turns only a success into a failure; an earlier failure keeps its own code.
  return result == PsResult::kOk && !closed ? PsResult::kWriteFailed : result;
}

}  // namespace brask::tovak
