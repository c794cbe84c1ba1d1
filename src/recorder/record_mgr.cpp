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

CRecordMgr::CRecordMgr(ICoreEventer& eventer, const Clock& clock, CFileSystem& file_system)
    : services_{eventer, clock, file_system} {}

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
  WorkerTimers timers(services_, streams_);
  LogExceptions("Storage status", [this] { services_.file_system.ReportStorageStatus(); });
  while (!IsStopping()) LogExceptions("Worker", [&] { RunTurn(timers); });
  LogExceptions("Stopping the sweeper", [this] { services_.file_system.StopSweeper(); });
}

// The timers are asked after every message, so they keep their pace under any load.
void CRecordMgr::RunTurn(WorkerTimers& timers) {
  auto taken = queue_.Take(1s);
  const SteadyTime turn = services_.clock.Steady();
  if (taken) {
    services_.stats.queued = taken->still_queued;
    LogExceptions("Host message",
                  [&] { dispatcher_.ProcessMessage(std::move(taken->message), turn); });
  }
  const SteadyTime processed = services_.clock.Steady();
  if (taken) services_.stats.CountMessage(processed - turn);

  timers.RunDue(turn);
  services_.stats.timer_time.Add(services_.clock.Steady() - processed);
}

}  // namespace brask::tovak
