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

// Without a worker nothing queued would ever be taken, so the module refuses as if stopping and the
// host keeps its buffers.
void CRecordMgr::Start() {
  if (!LogExceptions("Starting the worker",
                     [this] { worker_ = std::thread(&CRecordMgr::Run, this); })) {
    Stop();
  }
}

bool CRecordMgr::Enqueue(SQueuedMsg&& message) {
  const auto priority = PriorityOf(message);
  return queue_.Push(std::move(message), priority);
}

void CRecordMgr::Run() {
  LogExceptions("Worker start",
                [] { Log(LogLevel::kTrace, "TOVAK - RecordMgr worker - running"); });
  WorkerTimers timers(services_, streams_);
  LogExceptions("Storage status", [this] { services_.file_system.ReportStorageStatus(); });
  SteadyTime now = services_.clock.Steady();
  while (!IsStopping()) LogExceptions("Worker", [&] { RunTurn(timers, now); });
  LogExceptions("Stopping the sweeper", [this] { services_.file_system.StopSweeper(); });
}

// The timers are asked after every message, so they keep their pace under any load. `now` is the
// time at which the previous turn ended. A message that was ready without a wait begins there, so
// under load the clock is read once a message.
void CRecordMgr::RunTurn(WorkerTimers& timers, SteadyTime& now) {
  auto taken = queue_.Take(1s);
  if (!taken || taken->Waited()) now = services_.clock.Steady();
  const SteadyTime turn = now;
  if (taken) {
    services_.stats.queued = taken->StillQueued();
    LogExceptions("Host message", [&] {
      // What the work leaves of the buffer goes back as soon as it ends, even by an exception.
      const MessageQueue::Taken message = std::move(*taken);
      dispatcher_.ProcessMessage(message.Message(), turn);
    });
    now = services_.clock.Steady();
    services_.stats.CountMessage(now - turn);
  }
  const SteadyTime processed = now;
  if (timers.RunDue(turn)) now = services_.clock.Steady();
  services_.stats.timer_time.Add(now - processed);
}

}  // namespace brask::tovak
