#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "support/loopback_server.h"

namespace brask::tovak {

// Passes TCP connections on to another port of this machine, as a network that can break down.
class FaultyRelay {
 public:
  enum class Fault { kCut, kStall };

  explicit FaultyRelay(int target_port);

  int Port() const { return server_.Port(); }

  // Lets so many more bytes come back from the target; then the fault strikes every connection.
  void BreakAfter(std::size_t bytes, Fault fault);
  void WaitUntilBroken();
  void Mend();

  // What has come back from the target since the last call.
  std::size_t TakeByteCount();

 private:
  void Relay(int client);
  // Answers how many of `bytes` may pass.
  std::size_t Admit(std::size_t bytes);
  bool Stalls();

  const int target_port_;
  std::mutex mutex_;
  std::condition_variable broken_;
  std::optional<std::size_t> allowance_;
  Fault fault_ = Fault::kCut;
  std::size_t byte_count_ = 0;
  LoopbackServer server_;
};

}  // namespace brask::tovak
