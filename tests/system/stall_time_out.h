#pragma once

#include <chrono>

namespace brask::tovak {

// While it lives, the built library's S3 requests give up on a connection that stands still after
// `stall`. Otherwise they wait for a connection, and on one that stands still, for a minute: a busy
// machine may take long to answer, and no time-out of the library may overtake what a test does
// meanwhile. Like the clock, this needs no hook in the library: the test program overrides the
// libcurl call that sets the time-outs. One at a time per process.
class StallTimeOut {
 public:
  explicit StallTimeOut(std::chrono::seconds stall);
  StallTimeOut(const StallTimeOut&) = delete;
  StallTimeOut& operator=(const StallTimeOut&) = delete;
  ~StallTimeOut();
};

}  // namespace brask::tovak
