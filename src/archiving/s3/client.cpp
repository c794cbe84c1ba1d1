#include "archiving/s3/client.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>

#include "archiving/s3/requests.h"
#include "archiving/s3/transport.h"
#include "host/log.h"

namespace qo::archiving::s3 {
namespace {

// Hands an answer to the thread that waits for it.
class Mailbox final : public Listener {
 public:
  void OnEnd(Answer answer) override {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    filled_.notify_one();
  }

  Answer Take() {
    std::unique_lock lock(mutex_);
    while (!answer_) filled_.wait(lock);
    return std::move(*answer_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  std::optional<Answer> answer_;
};

// A write to a closed connection must not raise a signal in the host.
void BlockBrokenPipeSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

Client::Client(Settings settings)
    : transport_(std::make_shared<Transport>(std::move(settings))),
      thread_([transport = transport_] {
        BlockBrokenPipeSignal();
        brask::tovak::LogExceptions("S3 transfer", [&] { transport->Run(); });
      }) {}

Client::~Client() {
  transport_->Quit();
  // A callback on the transfer thread may have let go of the scanner. That thread shares the
  // transport, and ends as soon as the callback returns.
  if (transport_->IsTransferThread()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

template <class Read>
auto Client::Ask(Request request, Read read) const {
  const char* const name = request.name;
  try {
    if (transport_->IsTransferThread()) throw Error(kLocalError, "asked from a transfer callback");
    const auto mailbox = std::make_shared<Mailbox>();
    transport_->SubmitQuery(std::move(request), mailbox);
    const Answer answer = mailbox->Take();
    if (answer.error) throw Error(*answer.error);
    return read(answer.body);
  } catch (Error& error) {
    error.request = name;
    throw;
  }
}

void Client::ListObjects(const std::string& prefix, const std::string& delimiter,
                         const std::function<void(const ObjectPage&)>& visit) const {
  std::string marker;
  do {
    const ObjectPage page =
        Ask(s3::ListObjects(prefix, delimiter, marker),
            [&](std::string_view body) { return ReadObjectPage(body, prefix, marker); });
    visit(page);
    marker = page.next_marker;
  } while (!marker.empty());
}

bool Client::BucketExists() const {
  // Tokens tell nothing of their order: only one that never came before leads on.
  std::set<std::string> tokens;
  std::string token;
  do {
    const BucketPage page = Ask(
        ListBuckets(token), [&](std::string_view body) { return ReadBucketPage(body, tokens); });
    if (std::ranges::count(page.names, transport_->GetAddress().bucket) != 0) return true;
    token = page.next_token;
    tokens.insert(token);
  } while (!token.empty());
  return false;
}

void Client::CreateBucket() const {
  Ask(s3::CreateBucket(transport_->GetAddress()), [](std::string_view) {});
}

void Client::CopyObject(const std::string& from, const std::string& to) const {
  Ask(s3::CopyObject(transport_->GetAddress(), from, to),
      [](std::string_view body) { ReadConfirmation(body, "CopyObjectResult"); });
}

void Client::DeleteObjects(std::span<const std::string> keys) const {
  while (!keys.empty()) {
    const auto batch = keys.first(std::min(keys.size(), kMaxKeysPerDeletion));
    Ask(s3::DeleteObjects(batch),
        [](std::string_view body) { ReadConfirmation(body, "DeleteResult"); });
    keys = keys.subspan(batch.size());
  }
}

}  // namespace qo::archiving::s3
