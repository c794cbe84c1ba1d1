#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/file_descriptor.h"

namespace brask::tovak::ps {

// Reads the records of an index a block at a time, whichever way the caller walks.
class BlockReader {
 public:
  // Blocks are counted from `first_record`, so that no record lies across two of them. A block
  // ends at `end` when a record before it is wanted: so it is read in one call, without a second
  // that would only find the end of the file.
  BlockReader(const FileDescriptor& index, std::int64_t first_record, std::int64_t end)
      : index_(index), first_record_(first_record), end_of_records_(end) {}

  // The record at that position of the file, valid until the next call; null when it is not there.
  [[nodiscard]] const std::uint8_t* Read(std::int64_t position, std::int64_t size) {
    if (position < begin_ || position + size > end_) {
      begin_ = position - (position - first_record_) % kBlockSize;
      const std::int64_t wanted = position + size <= end_of_records_
                                      ? std::min<std::int64_t>(kBlockSize, end_of_records_ - begin_)
                                      : kBlockSize;
      end_ = begin_ + static_cast<std::int64_t>(
                          index_.ReadAt(begin_, block_.data(), static_cast<std::size_t>(wanted)));
    }
    return position + size <= end_ ? &block_[static_cast<std::size_t>(position - begin_)] : nullptr;
  }

 private:
  static constexpr int kBlockSize = 8192;

  const FileDescriptor& index_;
  std::int64_t first_record_;
  std::int64_t end_of_records_;
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;
  std::array<std::uint8_t, kBlockSize> block_;
};

}  // namespace brask::tovak::ps
