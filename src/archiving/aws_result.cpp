/*
 * Answers a caller's questions about one Transfer and lets waiters sleep until its end has been
 * reported. Most calls copy the shared handle under the mutex and then use the transfer with the
 * lock released, so Release can drop the handle while another thread is still waiting on it. From
 * then on the state reads as failed and the id as empty.
 */
#include "archiving/aws_result.h"

#include <utility>

#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;

constexpr std::chrono::milliseconds kSignalTimeout{1000};

}  // namespace

AwsResult::AwsResult(std::shared_ptr<Transfer> handle, SteadyTime start)
    : start_(start), handle_(std::move(handle)) {}

// Waits in two stages, first for the transfer and then for Signal, with the timeout bounding just
// the second. A released result counts as finished at once.
bool AwsResult::WaitUntilFinished() {
  const auto handle = GetHandle();
  return !handle || (handle->WaitUntilFinished() && WaitSignal(kSignalTimeout));
}

void AwsResult::Cancel() {
  if (const auto handle = GetHandle()) handle->Cancel();
}

void AwsResult::Restart() {
  if (const auto handle = GetHandle()) handle->Restart();
}

bool AwsResult::ClaimCompletion() {
  const auto handle = GetHandle();
  return handle && handle->ClaimCompletion();
}

void AwsResult::Release() {
  const std::lock_guard lock(mutex_);
  handle_.reset();
}

void AwsResult::GetLastError(std::string& out) const {
  const auto handle = GetHandle();
  if (!handle) return;
  // The local copy keeps the error alive after the temporary state is gone, so what() stays valid.
  // After a release `out` is left as it was.
  const auto error = handle->GetState().error;
  out = error ? error->what() : "";
}

std::string AwsResult::GetId() const {
  const auto handle = GetHandle();
  return handle ? handle->GetPlan().id : "";
}

std::int64_t AwsResult::GetElapsedMs() const {
  // `end_` starts out equal to `start_`, so the answer is 0 until SetCompletionTime is called.
  const std::lock_guard lock(mutex_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - start_).count();
}

std::shared_ptr<Transfer> AwsResult::GetHandle() const {
  const std::lock_guard lock(mutex_);
  return handle_;
}

Transfer::State AwsResult::GetState() const {
  const auto handle = GetHandle();
  return handle ? handle->GetState() : Transfer::State{.status = kFailed};
}

void AwsResult::SetCompletionTime(SteadyTime end) {
  const std::lock_guard lock(mutex_);
  end_ = end;
}

void AwsResult::Signal() {
  // Setting the flag under the mutex keeps a waiter from missing the notification between its test
  // and its sleep.
  const std::lock_guard lock(mutex_);
  signaled_ = true;
  signal_.notify_all();
}

bool AwsResult::WaitSignal(std::chrono::milliseconds timeout) {
  {
    // The inner block ends before the log call, so the mutex is not held while logging.
    std::unique_lock lock(mutex_);
    if (signal_.wait_for(lock, timeout, [this] { return signaled_; })) return true;
  }
  Log(LogLevel::kError, "qo::archiving::AwsResult::WaitSignal() timed out time=%d mS %p",
      static_cast<int>(timeout.count()), static_cast<void*>(this));
  return false;
}

}  // namespace qo::archiving
