#include "storage/status_message.h"

#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {

bool IsAddressedToModule(const TiXmlElement& element) {
  return IntAttribute(element, "ID") == int{TOVAK_MODULE_ID};
}

void PostStorageXml(ICoreEventer& eventer, const TiXmlElement& element) {
  XmlDocument message;
  TiXmlElement& copy = *message.StartMessage().InsertEndChild(element)->ToElement();
  SetAttributes(copy, {{"ID", TOVAK_MODULE_ID}});
  eventer.PostXmlEvent(message.PrintCompact(), TOVAK_CATEGORY_STATUS);
}

void AddDriveNotFound(TiXmlElement& storage, const std::string& drive, bool alarm, WallTime now) {
  AddChild(storage, "Drive",
           {{"Name", drive},
            {"Alarm", alarm},
            {"Time", EpochSeconds(now)},
            {"Message", "Drive not found"}});
}

}  // namespace brask::tovak
