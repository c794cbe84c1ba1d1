#include "recorder/write_behind.h"

#include <algorithm>

#include "host/log.h"

namespace brask::tovak {

void WriteBehind::Start() {
  LogExceptions("Starting the writers", [this] {
    threads_.reserve(kThreads);
    while (threads_.size() < kThreads) threads_.emplace_back(&WriteBehind::Run, this);
  });
}

WriteBehind::~WriteBehind() { StopThreads(); }

void WriteBehind::StopThreads() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void WriteBehind::Submit(Job& job) {
  std::unique_lock lock(mutex_);
  job.done = false;
  if (threads_.empty() || waiting_.size() >= kMostWaiting) {
    Write(lock, job);
    return;
  }
  waiting_.push_back(&job);
  lock.unlock();
  queued_.notify_one();
}

void WriteBehind::Wait(Job& job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job.done; });
  job.done = false;
  if (const auto found = std::ranges::find(finished_, &job); found != finished_.end()) {
    finished_.erase(found);
    any_finished_.store(!finished_.empty(), std::memory_order_release);
  }
}

std::vector<WriteBehind::Job*> WriteBehind::TakeFinished() {
  std::vector<Job*> taken;
  const std::lock_guard lock(mutex_);
  taken.swap(finished_);
  any_finished_.store(false, std::memory_order_release);
  return taken;
}

// A job is taken out whole before it runs, so the one who waits for it never meets it half done.
void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Job& job = *waiting_.front();
    waiting_.pop_front();
    Write(lock, job);
    if (wake_) {
      lock.unlock();
      wake_();
      lock.lock();
    }
  }
}

void WriteBehind::Write(std::unique_lock<std::mutex>& lock, Job& job) {
  lock.unlock();
  SPsRunResult outcome{.result = PsResult::kWriteFailed};
  LogExceptions("Writing a recording", [&] { outcome = PsFileWriteFrames(*job.file, job.frames); });

  lock.lock();
  job.outcome = outcome;
  job.done = true;
  finished_.push_back(&job);
  any_finished_.store(true, std::memory_order_release);
  done_.notify_all();
}

}  // namespace brask::tovak
