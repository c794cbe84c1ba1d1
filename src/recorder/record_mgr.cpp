#include "recorder/record_mgr.h"

#include <utility>

#include "host/log.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// A change of settings must not wait behind a backlog of frames.
MessageQueue::Priority PriorityOf(const SQueuedMsg& message) {
  const bool urgent = message.kind == SQueuedMsg::Kind::kConfiguration &&
                      message.buffer.Text().find(R"(Delta="1")") != std::string_view::npos;
  return urgent ? MessageQueue::Priority::kUrgent : MessageQueue::Priority::kOrdinary;
}

}  // namespace

CRecordMgr::CRecordMgr(ICoreEventer& eventer, const Clock& clock)
    : eventer_(eventer), clock_(clock) {}

CRecordMgr::~CRecordMgr() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void CRecordMgr::Start() { worker_ = std::thread(&CRecordMgr::Run, this); }

bool CRecordMgr::Enqueue(SQueuedMsg&& message) {
  const auto priority = PriorityOf(message);
  return queue_.Push(std::move(message), priority);
}

void CRecordMgr::Run() {
  Log(LogLevel::kTrace, "TOVAK - RecordMgr worker - running");
  while (!IsStopping()) LogExceptions("Worker", [this] { RunTurn(); });
}

void CRecordMgr::RunTurn() {
  if (auto taken = queue_.Take(1s)) {
    LogExceptions("Host message", [&] { ProcessMessage(taken->message); });
  }
}

}  // namespace brask::tovak
