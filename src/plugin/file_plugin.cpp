#include "plugin/file_plugin.h"

#include <utility>

#include "host/callback.h"
#include "host/log.h"
#include "search/search.h"
#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {

CFilePlugin::CFilePlugin(const Clock& clock)
    : clock_(clock), file_system_(*this, clock), record_mgr_(*this, clock, file_system_) {}

void CFilePlugin::Open() {
  if (record_mgr_.IsStarted()) return;
  // The host calls Open once: whatever its callback throws, the worker starts.
  LogExceptions("Module version", [this] { SendModuleVersion(); });
  LogExceptions("Storage start-up", [this] { file_system_.Initialize(); });
  record_mgr_.Start();
}

void CFilePlugin::Close() {
  record_mgr_.Stop();
  file_system_.ReleaseArchiveTargets();
}

void CFilePlugin::Write(const SHostFrameIn& in, SHostResult& result) {
  const SHostEventRecord& record = in.record;
  if (record.source == TOVAK_MODULE_ID) return;
  Enqueue({.kind = SQueuedMsg::Kind::kWritten,
           .buffer{*this, record.data, record.length},
           .source = record.source,
           .category = record.category,
           .type = record.type,
           .payload = SQueuedFrame::Of(record.payload.frame)},
          result.write_queued);
}

void CFilePlugin::Ioctl(const SHostIoctlIn& in, SHostResult& result) {
  if ((in.code != TOVAK_IOCTL_CONFIGURE && in.code != TOVAK_IOCTL_TEXT) || in.length == 0) return;
  Enqueue({.kind = SQueuedMsg::Kind{in.code}, .buffer{*this, in.text, in.length}},
          result.ioctl_queued);
}

void CFilePlugin::Enqueue(SQueuedMsg&& message, std::uint32_t& queued) {
  queued = 0;  // Stands when memory runs out.
  if (record_mgr_.Enqueue(std::move(message))) queued = 1;
}

void CFilePlugin::Read(const SHostReadIn& in) {
  if (in.length == 0) return;
  ExecuteSearch({in.text, in.text != nullptr ? in.length : 0}, in.requester, file_system_, *this,
                read_ahead_blocks_);
}

std::int32_t CFilePlugin::PostEvent(SHostEventRecord* record) {
  const HostCallback callback = GetHostCallback();
  return callback != nullptr ? callback(record, 0) : 0;
}

void CFilePlugin::PostXmlEvent(const std::string& text, std::uint32_t category) {
  SHostEventRecord record = MakeEventRecord(category, TOVAK_TYPE_XML, text);
  if (const auto result = PostEvent(&record)) Log(LogLevel::kError, "xml event ret %d", result);
}

std::int32_t CFilePlugin::PostHostEvent(const void* buffer) {
  SHostEventRecord record = MakeEventRecord(TOVAK_CATEGORY_HAND_BACK, 0);
  record.data = buffer;
  return PostEvent(&record);
}

void CFilePlugin::SendModuleVersion() {
  XmlDocument message;
  TiXmlElement& root = message.StartMessage();
  SetAttributes(root, {{"Delta", 0}});
  AddChild(AddChild(root, "Modules"), "Module",
           {{"Name", "TOVAK"}, {"ID", TOVAK_MODULE_ID}, {"Version", "26.0.1.0"}});
  PostXmlEvent(message.PrintCompact(), TOVAK_CATEGORY_CONFIG);
}

}  // namespace brask::tovak
