#pragma once

#include <chrono>

namespace brask::tovak {

// While it lives, the built library's S3 requests give up on a connection that stands still after
// `stall` instead of their own, longer time. Like the clock, this needs no hook in the library: the
// test program overrides the libcurl call that sets the time-out. One at a time per process.
class StallTimeOut {
 public:
  explicit StallTimeOut(std::chrono::seconds stall);
  StallTimeOut(const StallTimeOut&) = delete;
  StallTimeOut& operator=(const StallTimeOut&) = delete;
  ~StallTimeOut();
};

}  // namespace brask::tovak
