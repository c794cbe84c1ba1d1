#include "recorder/write_behind.h"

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
  for (Job** link = &finished_; *link != nullptr; link = &(*link)->next_finished) {
    if (*link == &job) {
      *link = job.next_finished;
      break;
    }
  }
  any_finished_.store(finished_ != nullptr, std::memory_order_release);
}

WriteBehind::Job* WriteBehind::TakeFinishedList() {
  const std::lock_guard lock(mutex_);
  any_finished_.store(false, std::memory_order_release);
  return std::exchange(finished_, nullptr);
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
      LogExceptions("Waking the worker", wake_);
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
  job.next_finished = std::exchange(finished_, &job);
  any_finished_.store(true, std::memory_order_release);
  done_.notify_all();
}

}  // namespace brask::tovak
