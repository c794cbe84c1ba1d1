#pragma once

#include <atomic>
#include <functional>

namespace brask::tovak {

// Runs an action in the midst of the built library's work on its files, on the thread that does
// that work. A step is a rename or the writing of one page: until the wire trips, writes end at
// page boundaries, which is where the kernel may cut them short too. One at a time.
class Tripwire {
 public:
  Tripwire(unsigned steps_to_let_pass, std::function<void()> action);
  ~Tripwire();

  bool HasTripped() const { return steps_left_ < 0; }

  // For the overridden libc calls.
  void Step();

 private:
  std::atomic<int> steps_left_;
  const std::function<void()> action_;
};

}  // namespace brask::tovak
