#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "container/ps_file.h"

namespace brask::tovak {

class CRecordStream;

// Writes runs of frames into their recordings on threads of its own, so that the worker goes on
// with other streams while a drive takes a group. A job belongs to a stream, which has at most one
// under way and takes its outcome on the worker before it touches its recording again. Until the
// writers start, a job is written on the thread that submits it.
class WriteBehind {
 public:
  struct Job {
    CRecordStream* owner = nullptr;
    SPsFile* file = nullptr;
    std::vector<SPsFrameInfo> frames;
    // Set by the writer; the owner reads it once Wait has returned.
    SPsRunResult outcome;

   private:
    friend WriteBehind;
    // Under the lock. The finished jobs are linked through the jobs themselves, so that a writer
    // never allocates to report one.
    bool done = false;
    Job* next_finished = nullptr;
  };

  // Writers, apart from the worker: enough to keep more than one drive, or the kernel's copy on
  // more than one core, busy.
  static constexpr unsigned kThreads = 2;
  static constexpr std::size_t kMostWaiting = 16;

  WriteBehind() = default;
  // Writes what is still queued first.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Called on a writer thread after each job, so that the worker can take the outcome. Set before
  // the first job.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
  // Once. Those writers that could be started write from now on.
  void Start();

  // The job and what it points to must stay as they are until Wait returns. When the writers are
  // far behind, the caller writes the job itself, which also bounds what waits for them.
  void Submit(Job& job);
  // Returns once the job is done; it is then no longer among the finished.
  void Wait(Job& job);

  [[nodiscard]] bool AnyFinished() const { return any_finished_.load(std::memory_order_acquire); }
  // Visits the jobs done since the last call that nobody has waited for yet, as the one that waits
  // for them. A visit may wait for the jobs, but not give them again.
  template <class Visit>
  void TakeFinished(Visit visit) {
    for (Job* job = TakeFinishedList(); job != nullptr;)
      visit(*std::exchange(job, job->next_finished));
  }

 private:
  void Run();
  void StopThreads();
  // Writes the job and counts it among the finished.
  void Write(std::unique_lock<std::mutex>& lock, Job& job);
  Job* TakeFinishedList();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<Job*> waiting_;
  Job* finished_ = nullptr;  // the last to finish first
  std::atomic<bool> any_finished_ = false;
  bool stopping_ = false;
  std::function<void()> wake_;
  std::vector<std::thread> threads_;
};

}  // namespace brask::tovak
