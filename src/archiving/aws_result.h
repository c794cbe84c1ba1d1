#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "archiving/result.h"
#include "archiving/transfer.h"
#include "base/time.h"

namespace qo::archiving {

// The caller's side of a Transfer. The transfer keeps it alive until its end has been reported.
class AwsResult final : public IResult {
 public:
  AwsResult(std::shared_ptr<Transfer> handle, brask::tovak::SteadyTime start);

  bool WaitUntilFinished() override;
  void Cancel() override;
  bool ClaimCompletion() override;
  void Release() override;

  std::uint64_t GetBytesTransferred() const override { return GetState().bytes_transferred; }
  std::uint64_t GetBytesTotal() const override { return GetState().bytes_total; }
  void GetLastError(std::string& out) const override;
  std::string GetId() const override;
  Status GetStatus() const override { return GetState().status; }
  PropertyMap GetMetadata() const override { return GetState().metadata; }
  std::int64_t GetElapsedMs() const override;

  // Takes back a Cancel that has not had its effect yet.
  void Restart();
  // Null once it is released.
  [[nodiscard]] std::shared_ptr<Transfer> GetHandle() const;

  void SetCompletionTime(brask::tovak::SteadyTime end);
  // Tells every waiter, present or future, that the cache, the log and the callback have heard of
  // the end.
  void Signal();
  bool WaitSignal(std::chrono::milliseconds timeout);

 private:
  [[nodiscard]] Transfer::State GetState() const;

  const brask::tovak::SteadyTime start_;

  mutable std::mutex mutex_;
  std::condition_variable signal_;
  std::shared_ptr<Transfer> handle_;
  brask::tovak::SteadyTime end_ = start_;
  bool signaled_ = false;
};

}  // namespace qo::archiving
