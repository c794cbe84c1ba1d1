/*
 * Creates FIFOs and runs work that may block while opening them. EndsInTime waits first and then
 * frees blocked openers until the work ends, because a running thread cannot be stopped from
 * outside.
 */
#include "support/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

namespace brask::tovak {

using namespace std::chrono_literals;

void MakeFifo(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot create " + path.string());
}

bool EndsInTime(const std::function<void()>& work, std::span<const std::filesystem::path> fifos) {
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(3min) == std::future_status::ready) {
    // Rethrows here whatever `work` threw on its own thread.
    done.get();
    return true;
  }
  // Repeats because the work may go on to open another FIFO.
  while (done.wait_for(10ms) != std::future_status::ready) {
    for (const auto& fifo : fifos) {
      // Both ends at once: this neither waits itself nor fails for want of the other end.
      const int both = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (both >= 0) ::close(both);
    }
  }
  done.get();
  return false;
}

}  // namespace brask::tovak
