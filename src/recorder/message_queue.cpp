#include "recorder/message_queue.h"

#include <utility>

namespace brask::tovak {
namespace {

constexpr std::size_t kHandBackLimit = 30000;

}  // namespace

MessageQueue::~MessageQueue() {
  const bool hand_back = Size() < kHandBackLimit;
  for (auto* lane : {&urgent_, &ordinary_}) {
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
    (priority == Priority::kUrgent ? urgent_ : ordinary_).push_back(std::move(message));
  } catch (...) {
    message.buffer.Abandon();  // NOLINT(bugprone-use-after-move): a failed push_back moves nothing
    throw;
  }
  changed_.notify_one();
  return true;
}

std::optional<MessageQueue::Taken> MessageQueue::Take(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return stopped_ || !urgent_.empty() || !ordinary_.empty(); };
  if (!ready()) changed_.wait_for(lock, patience, ready);

  auto& lane = urgent_.empty() ? ordinary_ : urgent_;
  if (stopped_ || lane.empty()) return std::nullopt;
  std::optional<Taken> taken{{std::move(lane.front()), Size() - 1}};
  lane.pop_front();
  return taken;
}

void MessageQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

}  // namespace brask::tovak
