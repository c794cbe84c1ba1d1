#include "base/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace brask::tovak {
namespace {

// Repeats a pread or pwrite over interruptions and short counts; answers the bytes moved.
template <class Step>
std::size_t Transfer(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = step(done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += moved;
  }
  return done;
}

// What is left of `pieces` after their first `size` bytes.
std::span<iovec> Skip(std::span<iovec> pieces, std::size_t size) {
  for (; !pieces.empty() && pieces[0].iov_len <= size; pieces = pieces.subspan(1)) {
    size -= pieces[0].iov_len;
  }
  if (!pieces.empty()) {
    pieces[0] = {static_cast<char*>(pieces[0].iov_base) + size, pieces[0].iov_len - size};
  }
  return pieces;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (descriptor_ < 0) return;
  const int earlier_error = errno;
  Close();
  errno = earlier_error;
}

FileDescriptor FileDescriptor::Open(const std::string& path, int flags, mode_t mode) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return FileDescriptor{descriptor};
}

FileDescriptor FileDescriptor::OpenRegular(const std::string& path, int flags) {
  auto file = Open(path, flags | O_NONBLOCK | O_NOCTTY);
  if (!file) return file;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return {};
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return {};
  }
  // A few file systems honour the flag on regular files too. Of the flags that this can change,
  // the others stay as they were opened.
  if (::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return file;
}

std::optional<std::int64_t> FileDescriptor::Size() const {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return std::nullopt;
  return status.st_size;
}

std::size_t FileDescriptor::ReadAt(std::int64_t offset, void* data, std::size_t size) const {
  return Transfer(size, [&](std::size_t done) {
    return ::pread(descriptor_, static_cast<char*>(data) + done, size - done, offset + done);
  });
}

bool FileDescriptor::WriteAt(std::int64_t offset, const void* data, std::size_t size) const {
  return size == Transfer(size, [&](std::size_t done) {
           return ::pwrite(descriptor_, static_cast<const char*>(data) + done, size - done,
                           offset + done);
         });
}

std::int64_t FileDescriptor::WriteGathered(std::int64_t offset, std::span<iovec> pieces) const {
  std::int64_t done = 0;
  while (!pieces.empty()) {
    const auto count = static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
    const ssize_t moved = ::pwritev(descriptor_, pieces.data(), count, offset + done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += moved;
    pieces = Skip(pieces, moved);
  }
  return done;
}

bool FileDescriptor::Close() {
  return descriptor_ < 0 || ::close(std::exchange(descriptor_, -1)) == 0;
}

}  // namespace brask::tovak
