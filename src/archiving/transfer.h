#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "archiving/result.h"
#include "archiving/s3/http.h"

namespace qo::archiving {

namespace s3 {
class Transport;
}

// One upload or download: a chain of requests on the transfer thread, and a state that any thread
// may read. Once started it always reaches an end, whether or not anybody still holds it.
class Transfer : public s3::Listener, public std::enable_shared_from_this<Transfer> {
 public:
  struct Plan {
    std::string id;
    std::string key;
    std::string local_path;
    std::optional<s3::ByteRange> range;  // of a download; absent for the whole object
  };

  struct State {
    [[nodiscard]] bool HasEnded() const {
      return status != IResult::kNotStarted && status != IResult::kInProgress;
    }

    IResult::Status status = IResult::kNotStarted;
    std::uint64_t bytes_transferred = 0;
    std::uint64_t bytes_total = 0;
    PropertyMap metadata;
    std::optional<s3::Error> error;
  };

  enum class Event { kNewStatus, kAdvanced, kFailure };
  // Called on the transfer thread, and let go of after the last status.
  using Observer = std::function<void(const Transfer&, Event)>;

  // Once only. Throws when it cannot begin.
  void Start(const std::shared_ptr<s3::Transport>& transport, Observer observer);

  // Answers false at once where waiting would never end: on the transfer thread.
  bool WaitUntilFinished() const;
  void Cancel();
  // Takes back a Cancel that has not had its effect yet.
  void Restart() { canceled_ = false; }
  bool ClaimCompletion() { return !claimed_.exchange(true); }

  [[nodiscard]] virtual bool IsDownload() const = 0;
  [[nodiscard]] const Plan& GetPlan() const { return plan_; }
  [[nodiscard]] State GetState() const;

 protected:
  explicit Transfer(Plan plan) : plan_(std::move(plan)) {}

  [[nodiscard]] virtual s3::Request FirstRequest() = 0;
  // After each success: the request that follows, or nothing when the transfer is complete.
  [[nodiscard]] virtual std::optional<s3::Request> NextRequest(const s3::Answer& answer) = 0;
  // Before the end is made known: frees what the transfer holds. Answers the request, if any, that
  // undoes what it has left half done at the service.
  [[nodiscard]] virtual std::optional<s3::Request> CleanUp() = 0;

  void Describe(std::uint64_t bytes_total, PropertyMap metadata);
  void SetProgress(std::uint64_t bytes);

 private:
  [[nodiscard]] bool IsCanceled() const final { return canceled_; }
  void OnStart() final;
  void OnEnd(s3::Answer answer) final;

  void Submit(s3::Request request, std::shared_ptr<s3::Listener> listener) const;
  void Finish(std::optional<s3::Error> error);
  void Report(Event event) const;

  const Plan plan_;
  std::weak_ptr<s3::Transport> transport_;
  Observer observer_;
  std::atomic<bool> canceled_ = false;
  std::atomic<bool> claimed_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  State state_;
};

}  // namespace qo::archiving
