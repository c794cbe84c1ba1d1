/*
 * Reads the module's XML posts and search results into plain structures. Elements are found by
 * name at any depth, so the layout around them does not matter. The pointers found belong to the
 * parsed document and are used only while it lives.
 */
#include "tools/host/replies.h"

#include <tinyxml.h>

namespace standin {
namespace {

int Number(const TiXmlElement& element, const char* name) {
  int value = 0;
  // A missing attribute leaves the 0 in place.
  element.QueryIntAttribute(name, &value);
  return value;
}

std::string Text(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return text != nullptr ? text : "";
}

// Every element of that name, at any depth below `node`.
std::vector<const TiXmlElement*> FindAll(const TiXmlNode& node, const std::string& name) {
  std::vector<const TiXmlElement*> found;
  for (auto* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == name) found.push_back(child);
    // Adds the matches below a child right after the child itself, which keeps document order.
    for (const TiXmlElement* deeper : FindAll(*child, name)) found.push_back(deeper);
  }
  return found;
}

}  // namespace

std::optional<DriveStatus> FindDriveStatus(const std::vector<XmlPost>& posts) {
  std::optional<DriveStatus> status;
  for (const XmlPost& post : posts) {
    TiXmlDocument document;
    document.Parse(post.text.c_str());
    const auto drives = FindAll(document, "Drive");
    // Passes over posts that carry no drive size. A later post that has one replaces an earlier
    // status, so the newest wins.
    if (drives.empty() || drives[0]->Attribute("SizeGB") == nullptr) continue;
    const TiXmlElement& drive = *drives[0];
    status = {Text(drive, "Name"), Number(drive, "SizeGB"), Number(drive, "FreeGB"),
              Number(drive, "Alarm") != 0, Text(drive, "Message")};
  }
  return status;
}

std::vector<Clip> ReadClips(const std::string& search_result) {
  TiXmlDocument document;
  document.Parse(search_result.c_str());
  std::vector<Clip> clips;
  for (const TiXmlElement* device : FindAll(document, "Device")) {
    // Searches below this device only, so that each clip gets the number of the device it stands
    // under.
    for (const TiXmlElement* result : FindAll(*device, "Result")) {
      clips.push_back({static_cast<std::uint32_t>(Number(*device, "Number")),
                       Number(*result, "Start"), Number(*result, "End"),
                       (Number(*result, "Flags") & TOVAK_FLAG_MOTION) != 0});
    }
  }
  return clips;
}

}  // namespace standin
