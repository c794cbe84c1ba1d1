/*
 * Puts its own pwritev, pwrite and rename in front of libc's, so that calls from the library land
 * here first. Each looks for a live wire in `current`, lets it count a step, and then calls the
 * real function, found through dlsym. A write that counted is cut at the end of its page, so its
 * caller must come back for the rest.
 */
#include "endurance/tripwire.h"

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

namespace brask::tovak {
namespace {

constexpr off_t kPageSize = 4096;

std::atomic<Tripwire*> current{nullptr};

// False when no wire is waiting to be tripped.
bool TakeStep() {
  Tripwire* wire = current;
  if (wire == nullptr || wire->HasTripped()) return false;
  wire->Step();
  return true;
}

// At offset 4000 the room is 96 bytes: pieces of 32 and 5000 become 32 and 64, and later ones stay
// with length 0.
std::vector<iovec> UpToEndOfPage(std::span<const iovec> pieces, off_t offset) {
  auto room = static_cast<std::size_t>(kPageSize - offset % kPageSize);
  std::vector<iovec> cut;
  for (const iovec& piece : pieces) {
    cut.push_back({piece.iov_base, std::min(piece.iov_len, room)});
    room -= cut.back().iov_len;
  }
  return cut;
}

ssize_t WritePieces(int file, std::span<const iovec> pieces, off_t offset) {
  static const auto kWrite = reinterpret_cast<decltype(&pwritev)>(::dlsym(RTLD_NEXT, "pwritev64"));
  std::vector<iovec> cut;
  // `cut` is declared outside the condition because `pieces` points into it until the call below.
  if (TakeStep()) pieces = cut = UpToEndOfPage(pieces, offset);
  return kWrite(file, pieces.data(), static_cast<int>(pieces.size()), offset);
}

int Rename(const char* from, const char* to) {
  static const auto kRename = reinterpret_cast<decltype(&rename)>(::dlsym(RTLD_NEXT, "rename"));
  TakeStep();
  return kRename(from, to);
}

}  // namespace

Tripwire::Tripwire(unsigned steps_to_let_pass, std::function<void()> action)
    : steps_left_(static_cast<int>(steps_to_let_pass)), action_(std::move(action)) {
  current = this;
}

Tripwire::~Tripwire() { current = nullptr; }

void Tripwire::Step() {
  // The count drops below zero before the action runs, so what the action itself writes or renames
  // takes no step. With 2 steps to let pass, the third call runs it, ahead of its own write.
  if (steps_left_-- == 0) action_();
}

}  // namespace brask::tovak

extern "C" {

[[gnu::visibility("default")]] ssize_t pwritev(int file, const iovec* pieces, int count,
                                               off_t offset) {
  return brask::tovak::WritePieces(file, {pieces, pieces + count}, offset);
}

[[gnu::visibility("default")]] ssize_t pwrite(int file, const void* data, size_t size,
                                              off_t offset) {
  const iovec piece{const_cast<void*>(data), size};
  return brask::tovak::WritePieces(file, {&piece, 1}, offset);
}

[[gnu::visibility("default")]] int rename(const char* from, const char* to) noexcept {
  return brask::tovak::Rename(from, to);
}

}  // extern "C"
