#include "recorder/message_queue.h"

#include <utility>

namespace brask::tovak {
namespace {

constexpr std::size_t kHandBackLimit = 30000;

}  // namespace

MessageQueue::~MessageQueue() {
  const bool hand_back = Size() < kHandBackLimit;
  for (auto* lane : {&urgent_, &taken_, &ordinary_}) {
    for (SQueuedMsg& message : *lane) {
      hand_back ? message.buffer.HandBack() : message.buffer.Abandon();
    }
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
    (urgent ? urgent_ : ordinary_).push_back(std::move(message));
    shared_size_.store(urgent_.size() + ordinary_.size(), std::memory_order_relaxed);
    if (urgent) urgent_waiting_ = true;
  } catch (...) {
    message.buffer.Abandon();  // NOLINT(bugprone-use-after-move): a failed push_back moves nothing
    throw;
  }
  changed_.notify_one();
  return true;
}

std::optional<MessageQueue::Taken> MessageQueue::Take(std::chrono::milliseconds patience) {
  if (stopped_) return std::nullopt;
  std::optional<SQueuedMsg> message;
  const bool waited = taken_.empty() || urgent_waiting_;
  if (waited) {
    message = TakeShared(patience);
  } else {
    message = NextTaken();
  }
  if (!message) return std::nullopt;
  const std::size_t still_queued = taken_.size() + shared_size_.load(std::memory_order_relaxed);
  return Taken{std::move(*message), still_queued, waited};
}

// An urgent message alone, or else the first of all the ordinary ones, which the worker keeps.
std::optional<SQueuedMsg> MessageQueue::TakeShared(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] {
    return stopped_ || !urgent_.empty() || !taken_.empty() || !ordinary_.empty();
  };
  if (!ready()) changed_.wait_for(lock, patience, ready);
  if (stopped_) return std::nullopt;

  std::optional<SQueuedMsg> message;
  if (!urgent_.empty()) {
    message.emplace(std::move(urgent_.front()));
    urgent_.pop_front();
    urgent_waiting_ = !urgent_.empty();
  } else {
    if (taken_.empty()) taken_.swap(ordinary_);
    if (taken_.empty()) return std::nullopt;
    message = NextTaken();
  }
  shared_size_.store(urgent_.size() + ordinary_.size(), std::memory_order_relaxed);
  return message;
}

// A batch that has been worked through gives up its storage, so that a long one leaves no memory
// behind. The ordinary lane then starts afresh from it.
SQueuedMsg MessageQueue::NextTaken() {
  SQueuedMsg message = std::move(taken_.front());
  taken_.pop_front();
  if (taken_.empty()) std::deque<SQueuedMsg>().swap(taken_);
  return message;
}

void MessageQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace brask::tovak
