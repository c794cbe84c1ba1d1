#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "host/borrowed_buffer.h"
#include "tovak/host_abi.h"

namespace brask::tovak {

// What a host thread leaves for the worker: a copy of its record and the loan of its buffer.
struct SQueuedMsg {
  enum class Kind : std::uint32_t {
    kWritten = 0,
    kConfiguration = TOVAK_IOCTL_CONFIGURE,
    kText = TOVAK_IOCTL_TEXT,
  };

  Kind kind;
  BorrowedBuffer buffer;
  // The rest is zero unless the message was written.
  std::uint32_t source;
  std::uint32_t category;
  std::uint32_t type;
  SFrameInfo payload;
};

// Unbounded; filled by host threads and emptied by the worker. It also holds the stop flag.
class MessageQueue {
 public:
  // Urgent messages pass all ordinary ones, but keep their order among themselves.
  enum class Priority { kOrdinary, kUrgent };

  struct Taken {
    SQueuedMsg message;
    std::size_t still_queued;
  };

  // Hands back the buffers of waiting messages, unless there are too many to hold up the host for.
  ~MessageQueue();

  // False once stopped. A message that is not queued is not handed back: its buffer is the host's.
  [[nodiscard]] bool Push(SQueuedMsg&& message, Priority priority);

  // The next message. Nothing when none came in time, or once stopped.
  [[nodiscard]] std::optional<Taken> Take(std::chrono::milliseconds patience);

  void Stop();
  [[nodiscard]] bool IsStopped() const { return stopped_; }

 private:
  std::size_t Size() const { return urgent_.size() + ordinary_.size(); }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SQueuedMsg> urgent_;
  std::deque<SQueuedMsg> ordinary_;
  std::atomic<bool> stopped_ = false;
};

}  // namespace brask::tovak
