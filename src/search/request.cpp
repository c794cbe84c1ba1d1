#include "search/request.h"

#include <set>

#include "host/log.h"
#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

std::optional<SearchRequest> ReadTypeAndTimes(const TiXmlElement& root) {
  const auto type = IntAttribute(root, "Type");
  const auto start = IntAttribute(root, "Start");
  const auto end = IntAttribute(root, "End");
  if (!type || !start || !end || *start > *end) return std::nullopt;

  const SearchType known_type{*type};
  if (known_type != SearchType::kSummary && known_type != SearchType::kVideo) return std::nullopt;
  return SearchRequest{.type = known_type,
                       .period{{FromEpochSeconds(*start), FromEpochSeconds(*end)}}};
}

TargetChoice ReadTargets(const TiXmlElement* targets) {
  if (targets == nullptr) return {};
  TargetChoice choice{.archives = ArchiveFilter{}};
  for (const auto& archive : NumberedChildren(targets, "Archive", "ID")) {
    const auto search = IntAttribute(archive.element, "Search");
    if (search) choice.archives->emplace(archive.number, *search != 0);
  }
  if (const TiXmlElement* local = FirstChild(targets, "Local")) {
    choice.local = IntAttribute(*local, "Search") != 0;
  }
  return choice;
}

SearchKey KeyOf(const DeviceContext& context, bool audio, int input) {
  return SearchKey(context.context, context.system, context.device, audio, input);
}

void ReadInputs(const TiXmlElement& root, SearchRequest& request) {
  std::set<SearchKey> inputs;
  for (const DeviceContext& context : DeviceContexts(root)) {
    for (const auto& input : Inputs(context.element, "Video")) {
      const SearchKey key = KeyOf(context, /*audio=*/false, input.number);
      inputs.insert(key);
      for (const auto& frame : NumberedChildren(&input.element, "Request", "Frame")) {
        request.frame_requests[key].push_back(FromEpochSeconds(frame.number));
      }
    }
    for (const auto& input : Inputs(context.element, "Audio")) {
      inputs.insert(KeyOf(context, /*audio=*/true, input.number));
    }
  }
  request.inputs.assign(inputs.begin(), inputs.end());
}

}  // namespace

std::optional<SearchRequest> ParseSearchRequest(const XmlDocument& document) {
  const TiXmlElement* root = document.Root();
  auto request = root != nullptr ? ReadTypeAndTimes(*root) : std::nullopt;
  if (!request) return std::nullopt;
  if (request->IsBlank()) {
    Log(LogLevel::kInfo, "Search start and end times are 0.");
    return request;
  }
  request->period.resolution = std::chrono::seconds{IntAttribute(*root, "Resolution").value_or(0)};
  request->targets = ReadTargets(FirstChild(root, "Targets"));
  ReadInputs(*root, *request);
  return request;
}

}  // namespace brask::tovak
