#pragma once

#include <thread>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "recorder/dispatcher.h"
#include "recorder/message_queue.h"
#include "recorder/services.h"
#include "recorder/stream_list.h"
#include "recorder/worker_timers.h"
#include "storage/file_system.h"

namespace brask::tovak {

// The front of the recorder: the queue, and the worker thread that does all recording and
// configuration. Only the public operations may be called from other threads.
class CRecordMgr {
 public:
  CRecordMgr(ICoreEventer& eventer, const Clock& clock, CFileSystem& file_system);
  // Stops and joins the worker, closes the recordings, and hands back what is cached or queued.
  ~CRecordMgr();

  void Start();
  // Does not wait for the worker.
  void Stop() { queue_.Stop(); }
  [[nodiscard]] bool IsStarted() const { return worker_.joinable(); }
  [[nodiscard]] bool IsStopping() const { return queue_.IsStopped(); }

  // False once stopping; the buffer then stays the host's.
  [[nodiscard]] bool Enqueue(SQueuedMsg&& message);

 private:
  void Run();
  void RunTurn(WorkerTimers& timers, SteadyTime& now);

  MessageQueue queue_;
  RecorderServices services_;
  StreamList streams_{services_};
  Dispatcher dispatcher_{services_, streams_};
  std::thread worker_;
};

}  // namespace brask::tovak
