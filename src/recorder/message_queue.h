#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "container/ps_types.h"
#include "host/borrowed_buffer.h"
#include "tovak/host_abi.h"

namespace brask::tovak {

// What the worker reads of a written frame's description, which the host's record carries.
struct SQueuedFrame {
  static SQueuedFrame Of(const SFrameInfo& info);

  std::uint32_t seconds = 0;
  std::uint16_t milliseconds = 0;
  std::uint8_t kind = 0;
  std::uint8_t flags = 0;
  std::uint8_t extra_length = 0;                      // As the host gave it.
  std::array<std::uint8_t, kPsMaxExtraSize> extra{};  // As much as a recording can hold.
};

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
  SQueuedFrame payload;
};

// Messages in the order they came, stored many to a block, so that queuing one seldom allocates
// and the blocks that the host threads fill are seldom freed by the worker.
class MessageLane {
 public:
  [[nodiscard]] bool IsEmpty() const { return size_ == 0; }
  [[nodiscard]] std::size_t Size() const { return size_; }

  // Moves nothing when it throws.
  void Push(SQueuedMsg&& message);
  // The lane must not be empty.
  [[nodiscard]] SQueuedMsg& Front() { return blocks_.front()[first_]; }
  // A block that has been worked through is freed, except the last, which is kept for reuse.
  void Pop();
  void Swap(MessageLane& other) noexcept;

  template <class Visit>
  void ForEach(Visit visit) {
    std::size_t first = first_;
    for (auto& block : blocks_) {
      for (std::size_t n = std::exchange(first, 0); n < block.size(); ++n) visit(block[n]);
    }
  }

 private:
  static constexpr std::size_t kBlockSize = 64;

  std::deque<std::vector<SQueuedMsg>> blocks_;  // none is empty but the last
  std::size_t first_ = 0;                       // the front message, in the first block
  std::size_t size_ = 0;
};

// Unbounded; filled by host threads and emptied by the worker. It also holds the stop flag.
//
// The worker takes every ordinary message in one lock and then hands them out one by one, so that a
// busy host is met by one lock and wake-up per batch rather than per message. Urgent messages are
// taken one at a time: the worker looks for them before each message, so one that arrives while a
// batch is being worked still passes the ordinary messages that came before it.
class MessageQueue {
 public:
  // Urgent messages pass all ordinary ones, but keep their order among themselves: each is a
  // partial update of the settings, and an older one taken after a newer would undo its changes.
  enum class Priority { kOrdinary, kUrgent };

  // A message lent to the worker where it lies, so that it is never copied on its way. When the
  // Taken ends, whatever the worker left of its buffer goes back to the host and the queue lets
  // the message go. The worker holds one at a time.
  class Taken {
   public:
    Taken(MessageQueue& queue, SQueuedMsg& message, std::size_t still_queued, bool waited)
        : queue_(&queue), message_(&message), still_queued_(still_queued), waited_(waited) {}
    Taken(Taken&& other) noexcept
        : queue_(std::exchange(other.queue_, nullptr)),
          message_(other.message_),
          still_queued_(other.still_queued_),
          waited_(other.waited_) {}
    Taken& operator=(Taken&&) = delete;
    ~Taken() {
      if (queue_ != nullptr) queue_->Release(*message_);
    }

    [[nodiscard]] SQueuedMsg& Message() const { return *message_; }
    [[nodiscard]] std::size_t StillQueued() const { return still_queued_; }
    // False when the message was already in the worker's hands, so that no wait came before it.
    [[nodiscard]] bool Waited() const { return waited_; }

   private:
    MessageQueue* queue_;
    SQueuedMsg* message_;
    std::size_t still_queued_;
    bool waited_;
  };

  // Hands back the buffers of waiting messages, unless there are too many to hold up the host for.
  ~MessageQueue();

  // False once stopped. A message that is not queued is not handed back: its buffer is the host's.
  [[nodiscard]] bool Push(SQueuedMsg&& message, Priority priority);

  // The next message. Nothing when none came in time, or once stopped. Worker thread only, and
  // not while a Taken lasts.
  [[nodiscard]] std::optional<Taken> Take(std::chrono::milliseconds patience);

  void Stop();
  [[nodiscard]] bool IsStopped() const { return stopped_; }

 private:
  std::size_t Size() const { return urgent_.Size() + taken_.Size() + ordinary_.Size(); }
  // Takes the lock. Null when nothing came in time, or once stopped.
  SQueuedMsg* TakeShared(std::chrono::milliseconds patience);
  void Release(SQueuedMsg& message);

  std::mutex mutex_;
  std::condition_variable changed_;
  MessageLane urgent_;
  // The worker's own: ordinary messages taken out in one lock, in the order they came.
  MessageLane taken_;
  MessageLane ordinary_;
  // The worker's own: the urgent message that it works on, out of the shared lane.
  std::optional<SQueuedMsg> urgent_taken_;
  // Mirror the two shared lanes, for the worker to read without the lock.
  std::atomic<bool> urgent_waiting_ = false;
  std::atomic<std::size_t> shared_size_ = 0;
  std::atomic<bool> stopped_ = false;
};

}  // namespace brask::tovak
