#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace brask::tovak {

// Owns a file descriptor. A failed operation leaves its cause in errno.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~FileDescriptor();

  // open(2). Programs that the host starts never inherit the descriptor.
  [[nodiscard]] static FileDescriptor Open(const std::string& path, int flags, mode_t mode = 0644);
  // Opens an existing file, following links, without waiting on a FIFO or a device and without
  // taking a terminal. Whatever is not a regular file is closed again, with errno EINVAL.
  [[nodiscard]] static FileDescriptor OpenRegular(const std::string& path, int flags);

  explicit operator bool() const { return descriptor_ >= 0; }
  [[nodiscard]] int Get() const { return descriptor_; }
  [[nodiscard]] std::optional<std::int64_t> Size() const;

  // Answers the bytes read: fewer than `size` only at the end of the file or on an error.
  [[nodiscard]] std::size_t ReadAt(std::int64_t offset, void* data, std::size_t size) const;
  // True when all of it was written.
  [[nodiscard]] bool WriteAt(std::int64_t offset, const void* data, std::size_t size) const;
  // Writes the pieces one after another, and uses them up in doing so. Answers the bytes written:
  // fewer than all only on an error.
  [[nodiscard]] std::int64_t WriteGathered(std::int64_t offset, std::span<iovec> pieces) const;

  // False when the system reports a failure of earlier writes. The descriptor is gone either way.
  bool Close();

 private:
  int descriptor_ = -1;
};

}  // namespace brask::tovak
