#pragma once

#include <thread>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "recorder/message_queue.h"

class TiXmlElement;

namespace brask::tovak {

// The front of the recorder: the queue, and the worker thread that does all recording and
// configuration. Only the public operations may be called from other threads.
class CRecordMgr {
 public:
  CRecordMgr(ICoreEventer& eventer, const Clock& clock);
  // Stops and joins the worker, then hands back what is still queued.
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
  void RunTurn();

  // dispatch.cpp
  void ProcessMessage(SQueuedMsg& message);

  ICoreEventer& eventer_;
  const Clock& clock_;
  MessageQueue queue_;
  std::thread worker_;
};

}  // namespace brask::tovak
