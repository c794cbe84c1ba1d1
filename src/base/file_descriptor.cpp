#include "base/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool FileDescriptor::Close() {
  return descriptor_ < 0 || ::close(std::exchange(descriptor_, -1)) == 0;
}

}  // namespace brask::tovak
