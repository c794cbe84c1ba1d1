#include "archiving/transfer.h"

#include <algorithm>

#include "archiving/s3/transport.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using brask::tovak::LogExceptions;

bool IsTransferThread(const std::shared_ptr<s3::Transport>& transport) {
  return transport && transport->IsTransferThread();
}

IResult::Status StatusAfter(const std::optional<s3::Error>& error) {
  if (!error) return IResult::kCompleted;
  return error->name == s3::kCanceled ? IResult::kCanceled : IResult::kFailed;
}

}  // namespace

void Transfer::Start(const std::shared_ptr<s3::Transport>& transport, Observer observer) {
  transport_ = transport;
  observer_ = std::move(observer);
  try {
    Submit(FirstRequest(), shared_from_this());
  } catch (...) {
    observer_ = nullptr;  // It may hold this transfer.
    throw;
  }
}

bool Transfer::WaitUntilFinished() const {
  const bool may_wait = !IsTransferThread(transport_.lock());
  std::unique_lock lock(mutex_);
  if (may_wait) ended_.wait(lock, [this] { return state_.HasEnded(); });
  return state_.HasEnded();
}

void Transfer::Cancel() {
  canceled_ = true;
  if (const auto transport = transport_.lock()) transport->NoticeCancel();
}

Transfer::State Transfer::GetState() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

void Transfer::Describe(std::uint64_t bytes_total, PropertyMap metadata) {
  const std::lock_guard lock(mutex_);
  state_.bytes_total = bytes_total;
  state_.metadata = std::move(metadata);
}

void Transfer::SetProgress(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    state_.bytes_transferred = bytes;
    state_.bytes_total = std::max(state_.bytes_total, bytes);
  }
  Report(Event::kAdvanced);
}

void Transfer::OnStart() {
  {
    const std::lock_guard lock(mutex_);
    if (state_.status == IResult::kInProgress) return;
    state_.status = IResult::kInProgress;
  }
  Report(Event::kNewStatus);
}

void Transfer::OnEnd(s3::Answer answer) {
  try {
    if (auto next = answer.error ? std::nullopt : NextRequest(answer)) {
      return Submit(std::move(*next), shared_from_this());
    }
  } catch (...) {
    answer.error = s3::CurrentError();
  }
  Finish(std::move(answer.error));
}

void Transfer::Submit(s3::Request request, std::shared_ptr<s3::Listener> listener) const {
  std::shared_ptr(transport_)->SubmitTransfer(std::move(request), std::move(listener));
}

void Transfer::Finish(std::optional<s3::Error> error) {
  LogExceptions("S3 transfer", [this] {
    if (auto undo = CleanUp()) std::shared_ptr(transport_)->SubmitCleanUp(std::move(*undo));
  });
  const IResult::Status status = StatusAfter(error);
  {
    const std::lock_guard lock(mutex_);
    state_.status = status;
    state_.error = std::move(error);
  }
  ended_.notify_all();
  if (status == IResult::kFailed) Report(Event::kFailure);
  Report(Event::kNewStatus);
  observer_ = nullptr;
}

void Transfer::Report(Event event) const {
  if (observer_) LogExceptions("S3 transfer", [&] { observer_(*this, event); });
}

}  // namespace qo::archiving
