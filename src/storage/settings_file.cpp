#include "storage/settings_file.h"

#include <array>
#include <tuple>
#include <utility>

#include "storage/status_message.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

constexpr const char* kFileName = "tovak.xml";

// They describe this version of the module, so they are posted but never stored.
constexpr std::array<std::pair<const char*, int>, 3> kCapabilities{
    {{"Thumbnail", 2}, {"SupportsTargetSearch", 1}, {"RecordAlarms", 1}}};

}  // namespace

SettingsFile::SettingsFile() {
  if (!document_.SafeLoadFile(kFileName)) document_.AddDeclaration();
  if (document_.Root() == nullptr) AddChild(document_.Top(), "Qarv", {{"Delta", 0}});
}

TiXmlElement& SettingsFile::Storage() {
  TiXmlElement& root = *document_.Root();
  TiXmlElement* storage = root.FirstChildElement("Storage");
  return storage != nullptr ? *storage : AddChild(root, "Storage", {{"ID", TOVAK_MODULE_ID}});
}

void SettingsFile::SetCases(const TiXmlElement& cases) {
  TiXmlElement& root = *document_.Root();
  if (TiXmlElement* stored = root.FirstChildElement("Cases")) {
    root.ReplaceChild(stored, cases);
  } else {
    root.InsertEndChild(cases);
  }
}

void SettingsFile::Save() {
  for (const auto& [name, value] : kCapabilities) Storage().RemoveAttribute(name);
  std::ignore = document_.SafeSaveFile(kFileName);
}

std::string SettingsFile::IntoHostCopy() && {
  TiXmlElement& root = *document_.Root();
  if (TiXmlElement* cases = root.FirstChildElement("Cases")) root.RemoveChild(cases);
  TiXmlElement* storage = TiXmlHandle(&document_.Top())
                              .FirstChildElement("Qarv")
                              .FirstChildElement("Storage")
                              .Element();
  if (storage != nullptr && IsAddressedToModule(*storage)) {
    for (const auto& [name, value] : kCapabilities) storage->SetAttribute(name, value);
  }
  return document_.PrintCompact();
}

}  // namespace brask::tovak
