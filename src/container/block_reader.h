#pragma once

#include <array>
#include <cstdint>

#include "base/file_descriptor.h"

namespace brask::tovak::ps {

// Reads the records of an index a block at a time, whichever way the caller walks.
class BlockReader {
 public:
  // Blocks are counted from `first_record`, so that no record lies across two of them.
  BlockReader(const FileDescriptor& index, std::int64_t first_record)
      : index_(index), first_record_(first_record) {}

  // The record at that position of the file, valid until the next call; null when it is not there.
  [[nodiscard]] const std::uint8_t* Read(std::int64_t position, std::int64_t size) {
    if (position < begin_ || position + size > end_) {
      begin_ = position - (position - first_record_) % kBlockSize;
      end_ = begin_ + static_cast<std::int64_t>(index_.ReadAt(begin_, block_.data(), kBlockSize));
    }
    return position + size <= end_ ? &block_[static_cast<std::size_t>(position - begin_)] : nullptr;
  }

 private:
  static constexpr int kBlockSize = 8192;

  const FileDescriptor& index_;
  std::int64_t first_record_;
  std::int64_t begin_ = 0;
  std::int64_t end_ = 0;
  std::array<std::uint8_t, kBlockSize> block_;
};

}  // namespace brask::tovak::ps
