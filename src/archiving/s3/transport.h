#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "archiving/s3/attempt.h"

namespace qo::archiving::s3 {

// Carries the requests of one client: several at a time over reused connections, with retries. All
// the work is done inside Run; the other operations are safe on any thread and return at once.
class Transport {
 public:
  explicit Transport(Settings settings);

  // The transfer thread's loop. Returns after Quit, once every request has heard of its end.
  void Run();

  // A transfer waits for its turn. A query, for which a thread is waiting, does not.
  void SubmitTransfer(Request request, std::shared_ptr<Listener> listener);
  void SubmitQuery(Request request, std::shared_ptr<Listener> listener);
  // For a request that nobody waits for, which undoes what a transfer that was cut short left at
  // the service. It goes out even after Stop, and then only once.
  void SubmitCleanUp(Request request);

  // Makes the loop notice a listener that was cancelled.
  void NoticeCancel();
  // Fails every request but the clean-ups, now and from now on.
  void Stop();
  void Quit();

  // Waiting for a request on this thread would never end.
  [[nodiscard]] bool IsTransferThread() const { return thread_ == std::this_thread::get_id(); }
  [[nodiscard]] std::uint64_t CountOutages() const { return outages_; }
  [[nodiscard]] const Address& GetAddress() const { return settings_.address; }

 private:
  using RealTime = std::chrono::steady_clock;

  struct Call {
    Request request;
    std::shared_ptr<Listener> listener;
    std::optional<Attempt> attempt;  // absent while the call waits or backs off
    RealTime::time_point due;
    int failures = 0;
    int timeouts = 0;
    std::uint64_t successes_before = 0;  // of all calls, when its attempt began
  };
  // Calls pass from list to list in place, since an attempt refers to its call.
  using Calls = std::list<Call>;

  void Submit(Calls& inbox, Request request, std::shared_ptr<Listener> listener);
  void Wake();
  void Turn();
  void Admit();
  void StartDueAttempts();
  void CollectOutcomes();
  void Settle(Calls::iterator call, Attempt::Outcome outcome);
  void EndIf(Calls& calls, const Error& error, bool (*chosen)(const Call&));
  void End(Calls& calls, Calls::iterator call, Answer answer);
  [[nodiscard]] bool IsIdle();
  [[nodiscard]] std::chrono::milliseconds TimeToSleep();

  const Settings settings_;
  const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi_;
  std::atomic<std::thread::id> thread_;
  std::atomic<bool> cancel_pending_ = false;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> quitting_ = false;
  std::atomic<std::uint64_t> outages_ = 0;

  std::mutex inbox_mutex_;
  Calls new_transfers_;
  Calls new_queries_;

  // The transfer thread's own.
  Calls waiting_;
  Calls active_;
  std::uint64_t successes_ = 0;
};

}  // namespace qo::archiving::s3
