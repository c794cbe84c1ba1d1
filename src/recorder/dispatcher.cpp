#include "recorder/dispatcher.h"

#include <vector>

#include "host/log.h"
#include "recorder/device_setup.h"
#include "storage/reservation_commands.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

// The host's modules, as the "ID" of the elements that they own.
constexpr int kBookmarksOwner = 0x00060000;
constexpr int kEventsOwner = 0x000A0000;
constexpr int kPreparedDrivesOwner = 0x00370000;
constexpr int kArchivesOwner = 0x00390000;

std::vector<const TiXmlElement*> Owned(const TiXmlElement& root, const char* name, int owner) {
  std::vector<const TiXmlElement*> owned;
  for (const auto& [id, element] : NumberedChildren(&root, name, "ID")) {
    if (id == owner) owned.push_back(&element);
  }
  return owned;
}

// Counts the messages that have a section of that name, whoever owns it.
void CountSection(const TiXmlElement& root, const char* name, std::uint64_t& messages) {
  if (FirstChild(root, name) != nullptr) ++messages;
}

// Parses a text message and hands its buffer back. Answers its "Qarv" element, if it has one.
const TiXmlElement* ReadMessage(SQueuedMsg& message, XmlDocument& document) {
  const bool parsed = document.Parse(message.buffer.Text());
  message.buffer.HandBack();

  // Half a section of a configuration would drop the bookmarks or rules in its other half.
  const bool cut_configuration = !parsed && message.kind == SQueuedMsg::Kind::kConfiguration;
  if (cut_configuration) document.DropUnfinishedChild();

  const TiXmlElement* root = FirstChild(document.Top(), "Qarv");
  if (root == nullptr || cut_configuration) {
    Log(LogLevel::kWarning, "skipping msg - %s", parsed ? "Qarv is not root element" : "Bad XML");
  }
  return root;
}

}  // namespace

void Dispatcher::ProcessMessage(SQueuedMsg& message, SteadyTime now) {
  if ((message.category & TOVAK_CATEGORY_MEDIA) != 0) {
    if (!services_.eventer.IsStopping()) WriteFrame(message, now);
    return;
  }
  XmlDocument document;
  const TiXmlElement* root = ReadMessage(message, document);
  if (root != nullptr && !services_.eventer.IsStopping()) HandleText(message, *root);
}

void Dispatcher::WriteFrame(SQueuedMsg& message, SteadyTime now) {
  const ProviderId provider{message.source};
  SRecordStats::Minute& minute = services_.stats.minute;
  ++(provider.IsAudio() ? minute.audio_frames : minute.video_frames);

  if (CRecordStream* stream = streams_.FindRecorderOf(provider)) {
    stream->QueueFrame(message, ptz_.Marks(provider, *stream), now);
  } else {
    Log(LogLevel::kSevere, "write invalid provider ID %08X!!!", provider.Value());
  }
}

void Dispatcher::HandleText(const SQueuedMsg& message, const TiXmlElement& root) {
  if (message.kind == SQueuedMsg::Kind::kConfiguration) {
    IntAttribute(root, "Delta").value_or(0) == 0 ? ApplyConfig(root) : ApplyStorageUpdate(root);
  } else if ((message.category & TOVAK_CATEGORY_STATUS) != 0) {
    HandleStatus(root);
  } else if ((message.category & TOVAK_CATEGORY_PTZ) != 0) {
    ++services_.stats.minute.ptz_messages;
    ptz_.HandlePtz(root);
  }
}

void Dispatcher::HandleStatus(const TiXmlElement& root) {
  SRecordStats::Minute& minute = services_.stats.minute;
  CountSection(root, "Devices", minute.device_event_messages);
  CountSection(root, "Archives", minute.archive_status_messages);
  CountSection(root, "Storage", minute.reservation_messages);

  HandleDeviceEvents(root, streams_);
  HandleArchivesStatus(root);
  HandleReservations(root, file_system_, services_.reservations, services_.eventer);
}

void Dispatcher::HandleArchivesStatus(const TiXmlElement& root) {
  for (const auto* archives : Owned(root, "Archives", kArchivesOwner)) {
    file_system_.ApplyTargetStatus(*archives);
  }
}

void Dispatcher::ApplyConfig(const TiXmlElement& root) {
  SRecordStats& stats = services_.stats;
  CountSection(root, "Devices", stats.device_configurations);
  CountSection(root, "Events", stats.event_configurations);
  CountSection(root, "Archives", stats.archive_configurations);
  CountSection(root, "Storage", stats.storage_configurations);
  CountSection(root, "Cases", stats.bookmark_configurations);

  // Each system is applied before the next is read, so that its lines and reports come in the
  // order of the document.
  for (const auto& [id, devices] : NumberedChildren(&root, "Devices", "ID")) {
    ConfigureDevices(ReadDeviceConfig(id, devices), pre_event_times_, streams_, services_);
  }
  for (const auto* events : Owned(root, "Events", kEventsOwner)) {
    pre_event_times_.ApplyEventsConfig(*events, streams_);
  }
  ApplyArchivesConfig(root);
  ApplyStorageConfig(root);
  ApplyCasesConfig(root);
}

void Dispatcher::ApplyArchivesConfig(const TiXmlElement& root) {
  for (const auto* archives : Owned(root, "Archives", kArchivesOwner)) {
    if (!file_system_.ApplyArchiveTargets(*archives)) continue;
    streams_.CloseFiles();
    file_system_.SaveSettings();
  }
}

void Dispatcher::ApplyStorageConfig(const TiXmlElement& root) {
  bool added = false;
  for (const auto* storage : Owned(root, "Storage", kPreparedDrivesOwner)) {
    added |= file_system_.AddPreparedDrives(*storage);
  }
  if (!added) return;
  file_system_.SaveSettings();
  file_system_.ReportStorageStatus();
}

void Dispatcher::ApplyCasesConfig(const TiXmlElement& root) {
  const auto cases = Owned(root, "Cases", kBookmarksOwner);
  if (!cases.empty()) file_system_.LoadCases(*cases.front());
}

void Dispatcher::ApplyStorageUpdate(const TiXmlElement& root) {
  TiXmlElement alarms("Storage");
  if (file_system_.ApplyStorageSettings(root, alarms)) streams_.CloseFiles();
  RefreshTimeLapse(streams_, file_system_);
  RefreshAudioLinks(streams_, file_system_.PreserveExpirationAudioWithVideo());
  file_system_.SaveSettings();
  if (!alarms.NoChildren()) file_system_.SendStorageXml(alarms);
}

}  // namespace brask::tovak
