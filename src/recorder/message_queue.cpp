#include "recorder/message_queue.h"

#include <algorithm>
#include <utility>

namespace brask::tovak {
namespace {

constexpr std::size_t kHandBackLimit = 30000;

}  // namespace

SQueuedFrame SQueuedFrame::Of(const SFrameInfo& info) {
  static_assert(kPsMaxExtraSize <= sizeof info.extra);
  SQueuedFrame frame{.seconds = info.seconds,
                     .milliseconds = info.milliseconds,
                     .kind = info.kind,
                     .flags = info.flags,
                     .extra_length = info.extra_length};
  std::copy_n(info.extra, kPsMaxExtraSize, frame.extra.begin());
  return frame;
}

void MessageLane::Push(SQueuedMsg&& message) {
  if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
    blocks_.emplace_back();
    try {
      blocks_.back().reserve(kBlockSize);
    } catch (...) {
      blocks_.pop_back();
      throw;
    }
  }
  blocks_.back().push_back(std::move(message));
  ++size_;
}

void MessageLane::Pop() {
  --size_;
  if (++first_ < blocks_.front().size()) return;
  first_ = 0;
  if (blocks_.size() == 1) {
    blocks_.front().clear();
  } else {
    blocks_.pop_front();
  }
}

void MessageLane::Swap(MessageLane& other) noexcept {
  blocks_.swap(other.blocks_);
  std::swap(first_, other.first_);
  std::swap(size_, other.size_);
}

MessageQueue::~MessageQueue() {
  const bool hand_back = Size() < kHandBackLimit;
  for (auto* lane : {&urgent_, &taken_, &ordinary_}) {
    lane->ForEach([&](SQueuedMsg& message) {
      hand_back ? message.buffer.HandBack() : message.buffer.Abandon();
    });
  }
}

bool MessageQueue::Push(SQueuedMsg&& message, Priority priority) {
  if (stopped_) {
    message.buffer.Abandon();
    return false;
  }
  try {
    const std::lock_guard lock(mutex_);
    const bool urgent = priority == Priority::kUrgent;
    (urgent ? urgent_ : ordinary_).Push(std::move(message));
    shared_size_.store(urgent_.Size() + ordinary_.Size(), std::memory_order_relaxed);
    if (urgent) urgent_waiting_ = true;
  } catch (...) {
    message.buffer.Abandon();  // NOLINT(bugprone-use-after-move): a failed push moves nothing
    throw;
  }
  changed_.notify_one();
  return true;
}

std::optional<MessageQueue::Taken> MessageQueue::Take(std::chrono::milliseconds patience) {
  if (stopped_) return std::nullopt;
  const bool waited = taken_.IsEmpty() || urgent_waiting_;
  SQueuedMsg* message = waited ? TakeShared(patience) : &taken_.Front();
  if (message == nullptr) return std::nullopt;
  // Counted without the message itself, which leaves its lane only when it is released.
  const std::size_t in_batch = taken_.Size() - (urgent_taken_ ? 0 : 1);
  return std::optional<Taken>(std::in_place, *this, *message,
                              in_batch + shared_size_.load(std::memory_order_relaxed), waited);
}

// An urgent message alone, or else the first of all the ordinary ones, which the worker keeps.
SQueuedMsg* MessageQueue::TakeShared(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] {
    return stopped_ || !urgent_.IsEmpty() || !taken_.IsEmpty() || !ordinary_.IsEmpty();
  };
  if (!ready()) changed_.wait_for(lock, patience, ready);
  if (stopped_) return nullptr;

  SQueuedMsg* message = nullptr;
  if (!urgent_.IsEmpty()) {
    message = &urgent_taken_.emplace(std::move(urgent_.Front()));
    urgent_.Pop();
    urgent_waiting_ = !urgent_.IsEmpty();
  } else {
    if (taken_.IsEmpty()) taken_.Swap(ordinary_);
    if (taken_.IsEmpty()) return nullptr;
    message = &taken_.Front();
  }
  shared_size_.store(urgent_.Size() + ordinary_.Size(), std::memory_order_relaxed);
  return message;
}

// A batch gives up its blocks as it is worked through, so that a long one leaves no memory behind
// but the last block, which the ordinary lane then fills again.
void MessageQueue::Release(SQueuedMsg& message) {
  message.buffer.HandBack();
  if (urgent_taken_ && &message == &*urgent_taken_) {
    urgent_taken_.reset();
  } else {
    taken_.Pop();
  }
}

void MessageQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace brask::tovak
