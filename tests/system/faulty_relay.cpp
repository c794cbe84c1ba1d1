/*
 * Copies bytes between a client and the target port, and breaks the way back once an allowance is
 * used up. Relay serves one connection; Admit counts and cuts what the target sends, while the
 * client's bytes pass without limit. Connections share the allowance, the fault and the count
 * under one mutex, and an empty allowance means no limit.
 */
#include "system/faulty_relay.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <utility>

namespace brask::tovak {

FaultyRelay::FaultyRelay(int target_port)
    : target_port_(target_port), server_([this](int client) { Relay(client); }) {}

void FaultyRelay::BreakAfter(std::size_t bytes, Fault fault) {
  const std::lock_guard lock(mutex_);
  allowance_ = bytes;
  fault_ = fault;
}

void FaultyRelay::WaitUntilBroken() {
  std::unique_lock lock(mutex_);
  broken_.wait(lock, [this] { return allowance_ == 0U; });
}

void FaultyRelay::Mend() {
  const std::lock_guard lock(mutex_);
  allowance_.reset();
}

std::size_t FaultyRelay::TakeByteCount() {
  const std::lock_guard lock(mutex_);
  return std::exchange(byte_count_, 0);
}

void FaultyRelay::Relay(int client) {
  const FileDescriptor target = LoopbackServer::Connect(target_port_);
  std::array<pollfd, 2> ends{{{client, POLLIN}, {target.Get(), POLLIN}}};
  std::array<char, 16384> buffer;
  while (target && ::poll(ends.data(), ends.size(), -1) > 0) {
    // When both ends are ready the client is served first, the target in a later round.
    const bool back = ends[0].revents == 0;
    const ssize_t size = ::recv(ends[back].fd, buffer.data(), buffer.size(), 0);
    if (size <= 0) return;
    // With 100 bytes allowed and 300 read, 100 go on and the loop ends; with exactly 300 allowed
    // it ends at the next chunk, of which nothing passes.
    const std::size_t passed = back ? Admit(size) : size;
    ::send(ends[!back].fd, buffer.data(), passed, 0);
    if (std::cmp_less(passed, size)) break;
  }
  // A stalled connection lasts until the client gives up.
  for (const bool stalls = Stalls();
       stalls && ::recv(client, buffer.data(), buffer.size(), 0) > 0;) {
  }
}

std::size_t FaultyRelay::Admit(std::size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (allowance_) {
    bytes = std::min(bytes, *allowance_);
    *allowance_ -= bytes;
    broken_.notify_all();
  }
  byte_count_ += bytes;
  return bytes;
}

bool FaultyRelay::Stalls() {
  const std::lock_guard lock(mutex_);
  return fault_ == Fault::kStall;
}

}  // namespace brask::tovak
