#pragma once

#include <tinyxml.h>

#include "recorder/events.h"
#include "recorder/message_queue.h"
#include "recorder/services.h"
#include "recorder/stream_list.h"

namespace brask::tovak {

// Routes each queued message to its handler. Worker thread only.
class Dispatcher {
 public:
  Dispatcher(RecorderServices& services, StreamList& streams)
      : services_(services), file_system_(services.file_system), streams_(streams) {}

  // A stream's cache may take the message's buffer; whatever is left of it goes back to the host
  // with the message, after this. Once the module is stopping, nothing more is applied.
  void ProcessMessage(SQueuedMsg& message, SteadyTime now);

 private:
  void WriteFrame(SQueuedMsg& message, SteadyTime now);

  // Each takes the "Qarv" element of a message.
  void HandleText(const SQueuedMsg& message, const TiXmlElement& root);
  void HandleStatus(const TiXmlElement& root);
  void HandleArchivesStatus(const TiXmlElement& root);
  void ApplyConfig(const TiXmlElement& root);
  void ApplyArchivesConfig(const TiXmlElement& root);
  void ApplyStorageConfig(const TiXmlElement& root);
  void ApplyCasesConfig(const TiXmlElement& root);
  void ApplyStorageUpdate(const TiXmlElement& root);

  RecorderServices& services_;
  CFileSystem& file_system_;
  StreamList& streams_;
  PreEventTimes pre_event_times_;
  PtzActivity ptz_;
};

}  // namespace brask::tovak
