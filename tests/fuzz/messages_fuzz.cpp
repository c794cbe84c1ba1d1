// One message of the host a line, after a letter: C configuration, S status, P PTZ. A line that
// starts with T lets a hundred seconds pass. After each line, frames go to every stream.

#include <algorithm>
#include <array>
#include <sstream>

#include "fuzz/recorder_rig.h"
#include "xmlfile/document.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

constexpr int kMaxLines = 12;
constexpr int kMaxStreams = 8;

// Maps a path onto one of a few below the scratch directory. Answers whether it changed.
bool ConfinePath(TiXmlElement& element, const char* attribute, const TempDir& scratch) {
  const std::string path = TextAttribute(element, attribute);
  const std::array allowed{scratch / "drives/0/", scratch / "drives/1/", scratch / "mount"};
  if (path.empty() || std::ranges::count(allowed, path) != 0) return false;
  element.SetAttribute(attribute, allowed[static_cast<unsigned char>(path[0]) % allowed.size()]);
  return true;
}

// Leaves only the archive types that are directory trees, and one that is unknown.
bool ConfineArchiveType(TiXmlElement& archive) {
  constexpr int kUnknownType = 4;
  if (IntAttribute(archive, "Type").value_or(0) <= kUnknownType) return false;
  archive.SetAttribute("Type", kUnknownType);
  return true;
}

bool Confine(TiXmlNode& parent, const TempDir& scratch) {
  bool changed = false;
  for (auto* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
    changed |= ConfinePath(*child, "MountPoint", scratch);
    changed |= ConfinePath(*child, "Address", scratch);
    if (child->ValueStr() == "Drive") changed |= ConfinePath(*child, "Name", scratch);
    if (child->ValueStr() == "Archive") changed |= ConfineArchiveType(*child);
    changed |= Confine(*child, scratch);
  }
  return changed;
}

// A text that names no path outside the scratch directory and no object store. What is sent is
// always a text that was itself parsed and found harmless, as printing may change its meaning.
std::string Harmless(std::string text, const TempDir& scratch) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    XmlDocument document;
    document.Parse(text);
    if (!Confine(document.Top(), scratch)) return text;
    text = document.PrintCompact();
  }
  return {};
}

void Film(RecorderRig& rig) {
  int streams = 0;
  for (const CRecordStream& stream : rig.streams) {
    if (++streams > kMaxStreams) return;
    for (unsigned low_byte = 0; low_byte < StreamId::kEncoderBase; ++low_byte) {
      const ProviderId provider(DeviceKey::Of(stream.Id()), low_byte);
      if (!stream.SlotOf(provider)) continue;
      const SFrameInfo info{.seconds = static_cast<std::uint32_t>(EpochSeconds(rig.Now())),
                            .kind = TOVAK_FRAME_I};
      for (const char* media : {"first", "second"}) {
        rig.Send({.source = provider.Value(),
                  .category = TOVAK_CATEGORY_MEDIA,
                  .payload = SQueuedFrame::Of(info)},
                 media);
      }
    }
  }
}

void Play(RecorderRig& rig, char letter, const std::string& text) {
  if (letter == 'C') rig.Send({.kind = SQueuedMsg::Kind::kConfiguration}, text);
  if (letter == 'S') rig.Send({.category = TOVAK_CATEGORY_STATUS}, text);
  if (letter == 'P') rig.Send({.category = TOVAK_CATEGORY_PTZ}, text);
  rig.Advance(std::chrono::seconds{letter == 'T' ? 100 : 1});
  Film(rig);
}

}  // namespace
}  // namespace brask::tovak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brask::tovak;
  RecorderRig rig;
  for (const char* name : {"drives/1", "mount"}) std::filesystem::create_directories(name);
  std::istringstream lines(std::string(data, data + size));
  std::string line;
  for (int n = 0; n < kMaxLines && std::getline(lines, line); ++n) {
    if (!line.empty()) Play(rig, line[0], Harmless(line.substr(1), rig.scratch));
  }
  return 0;
}
