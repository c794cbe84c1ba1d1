// Routes each queued message to its handler.

#include "host/log.h"
#include "recorder/record_mgr.h"
#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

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

void CRecordMgr::ProcessMessage(SQueuedMsg& message) {
  if ((message.category & TOVAK_CATEGORY_MEDIA) != 0) return;

  XmlDocument document;
  ReadMessage(message, document);
}

}  // namespace brask::tovak
