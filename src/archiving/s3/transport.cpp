/*
 * Runs requests on one thread, which alone touches the waiting and active lists, around a libcurl
 * multi handle. Other threads put calls into two locked inboxes or set atomic flags, and then wake
 * the loop. A turn admits new calls, starts the attempts that are due, lets libcurl move data and
 * settles what has finished: such a call is either scheduled again or ended through its listener's
 * OnEnd.
 */
#include "archiving/s3/transport.h"

#include <dlfcn.h>

#include <algorithm>

#include "host/log.h"

namespace qo::archiving::s3 {
namespace {

using namespace std::chrono_literals;
using brask::tovak::LogExceptions;

// With libcurl's 192 KiB for each, the buffers of a scanner stay at 3 MiB.
constexpr std::size_t kMaxTransfers = 16;
constexpr int kMaxTimeouts = 2;

// libcurl is initialised and then left in the process for good. Cleaning it up could pull it from
// under a host that relies on its implicit initialisation, and unloading it with this module could
// pull it from under an abandoned name lookup.
CURLM* StartLibcurl() {
  if (Dl_info library{}; ::dladdr(curl_easy_strerror(CURLE_OK), &library) != 0) {
    ::dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
  CURLM* multi = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? curl_multi_init() : nullptr;
  if (multi == nullptr) throw std::runtime_error("libcurl cannot be initialised");
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(2 * kMaxTransfers));
  return multi;
}

class Unheeded final : public Listener {
  void OnEnd(Answer /*answer*/) override {}
};

Error Canceled() { return {kCanceled, "the request was canceled"}; }

Answer Failure(const Error& error) {
  Answer answer;
  answer.error = error;
  return answer;
}

}  // namespace

Transport::Transport(Settings settings)
    : settings_(std::move(settings)), multi_(StartLibcurl(), curl_multi_cleanup) {}

void Transport::SubmitTransfer(Request request, std::shared_ptr<Listener> listener) {
  Submit(new_transfers_, std::move(request), std::move(listener));
}

void Transport::SubmitQuery(Request request, std::shared_ptr<Listener> listener) {
  Submit(new_queries_, std::move(request), std::move(listener));
}

void Transport::SubmitCleanUp(Request request) {
  request.clean_up = true;
  Submit(new_transfers_, std::move(request), std::make_shared<Unheeded>());
}

void Transport::Submit(Calls& inbox, Request request, std::shared_ptr<Listener> listener) {
  // The list node is allocated before the lock is taken; the splice under the lock only relinks
  // it.
  Calls one(1);
  one.front().request = std::move(request);
  one.front().listener = std::move(listener);
  {
    const std::lock_guard lock(inbox_mutex_);
    inbox.splice(inbox.end(), one);
  }
  Wake();
}

void Transport::NoticeCancel() {
  // The flag is set before the wake-up, so the turn that follows is sure to see it.
  cancel_pending_ = true;
  Wake();
}

void Transport::Stop() {
  stopped_ = true;
  Wake();
}

void Transport::Quit() {
  // Must precede Stop, whose wake-up would otherwise find the loop still meant to go on, and could
  // let it fall asleep again.
  quitting_ = true;
  Stop();
}

void Transport::Wake() { curl_multi_wakeup(multi_.get()); }

void Transport::Run() {
  thread_ = std::this_thread::get_id();
  // After Quit the loop still turns until the lists are empty, which gives the clean-ups their
  // try.
  while (!quitting_ || !IsIdle()) {
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(TimeToSleep().count()), nullptr);
    LogExceptions("S3 transfer", [this] { Turn(); });
  }
}

void Transport::Turn() {
  Admit();
  StartDueAttempts();
  int running = 0;
  curl_multi_perform(multi_.get(), &running);
  CollectOutcomes();
}

void Transport::Admit() {
  // Read first: a transfer can be cancelled as soon as it is in the inbox.
  const bool cancel_pending = cancel_pending_.exchange(false);
  {
    const std::lock_guard lock(inbox_mutex_);
    // Queries skip the waiting list, so they may push active_ beyond kMaxTransfers. They still
    // count towards it when transfers are let in below.
    active_.splice(active_.end(), new_queries_);
    waiting_.splice(waiting_.end(), new_transfers_);
  }
  for (Calls* calls : {&active_, &waiting_}) {
    if (stopped_) {
      EndIf(*calls, Canceled(), [](const Call& call) { return !call.request.clean_up; });
    } else if (cancel_pending) {
      EndIf(*calls, Canceled(), [](const Call& call) { return call.listener->IsCanceled(); });
    }
  }
  while (!waiting_.empty() && active_.size() < kMaxTransfers) {
    active_.splice(active_.end(), waiting_, waiting_.begin());
  }
}

void Transport::StartDueAttempts() {
  const auto now = RealTime::now();
  for (auto next = active_.begin(); next != active_.end();) {
    // End erases the call, so the iterator has to move on first.
    const auto call = next++;
    if (call->attempt || call->due > now) continue;
    try {
      // Catches a cancellation that came after this turn's Admit. What is thrown in this block
      // ends the call without a retry.
      if (call->listener->IsCanceled()) throw Canceled();
      call->listener->OnStart();
      call->successes_before = successes_;
      call->attempt.emplace(multi_.get(), settings_, call->request, *call->listener);
    } catch (...) {
      End(active_, call, Failure(CurrentError()));
    }
  }
}

void Transport::CollectOutcomes() {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    const auto call = std::ranges::find_if(active_, [message](const Call& candidate) {
      return candidate.attempt && candidate.attempt->Is(message->easy_handle);
    });
    try {
      // libcurl's message does not outlive the removal of its easy handle, so the result is handed
      // over by value before the attempt goes.
      Settle(call, call->attempt->Finish(message->data.result));
    } catch (...) {
      End(active_, call, Failure(CurrentError()));
    }
  }
}

void Transport::Settle(Calls::iterator call, Attempt::Outcome outcome) {
  call->attempt.reset();
  if (outcome.timed_out) ++call->timeouts;
  const bool may_retry = outcome.worth_retrying && !(call->request.clean_up && stopped_);
  // With four attempts and a back-off of 100 ms, the waits are 100, 200 and 400 ms, and the fourth
  // failure is final.
  if (may_retry && ++call->failures < settings_.patience.attempts &&
      call->timeouts < kMaxTimeouts) {
    // The call keeps its place meanwhile, so a dead service is found out after one round.
    call->due = RealTime::now() + settings_.patience.back_off * (1 << (call->failures - 1));
    return;
  }

  if (!outcome.answer.error) {
    // Tells a dead service from one bad request. If a call began at a count of 7 and the count is
    // now 8, the service has answered someone meanwhile, and the waiting calls are spared.
    ++successes_;
  } else if (outcome.unavailable && call->successes_before == successes_) {
    // Those that wait would only sit out the same time-outs, one batch after the other.
    ++outages_;
    EndIf(waiting_, *outcome.answer.error, [](const Call&) { return true; });
  }
  End(active_, call, std::move(outcome.answer));
}

void Transport::EndIf(Calls& calls, const Error& error, bool (*chosen)(const Call&)) {
  for (auto next = calls.begin(); next != calls.end();) {
    const auto call = next++;
    if (chosen(*call)) End(calls, call, Failure(error));
  }
}

void Transport::End(Calls& calls, Calls::iterator call, Answer answer) {
  // The attempt refers to the request and the listener, so it goes first. The call has left its
  // list before OnEnd runs, and no lock is held, so the listener may submit a new request from
  // there.
  call->attempt.reset();
  const auto listener = std::move(call->listener);
  calls.erase(call);
  LogExceptions("S3 transfer", [&] { listener->OnEnd(std::move(answer)); });
}

bool Transport::IsIdle() {
  const std::lock_guard lock(inbox_mutex_);
  return new_transfers_.empty() && new_queries_.empty() && waiting_.empty() && active_.empty();
}

// libcurl shortens this for its own time-outs, and every submission ends it.
std::chrono::milliseconds Transport::TimeToSleep() {
  // A place became free during the last turn, and only Admit can fill it, so the loop must not
  // sleep.
  if (!waiting_.empty() && active_.size() < kMaxTransfers) return 0ms;
  const auto now = RealTime::now();
  auto until = now + 1min;
  for (const Call& call : active_) {
    // Finds the earliest due time, and takes an overdue one as now. Calls due in 400 and 100 ms
    // give a sleep of 100 ms.
    if (!call.attempt) until = std::clamp(call.due, now, until);
  }
  // Rounding down would wake the loop just before the call is due and make it spin.
  return std::chrono::ceil<std::chrono::milliseconds>(until - now);
}

}  // namespace qo::archiving::s3
