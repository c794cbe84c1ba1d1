#include "search/result.h"

#include <algorithm>
#include <cinttypes>

#include "host/log.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

enum class Thumbnail { kAllFrames = 0, kSamples = 1, kRequestedFrames = 2 };

constexpr std::uint16_t kNoAudioFormat = 0xFFFF;
constexpr int kPixelsPerUnit = 16;

Thumbnail ThumbnailOf(const SearchRequest& request) {
  if (!request.frame_requests.empty()) return Thumbnail::kRequestedFrames;
  return request.period.IsSampled() ? Thumbnail::kSamples : Thumbnail::kAllFrames;
}

// Grows the device tree for inputs that come in ascending order.
class InputTree {
 public:
  explicit InputTree(TiXmlElement& root) : root_(root) {}

  TiXmlElement& AddInput(SearchKey key) {
    const bool new_system = system_ == nullptr || key.System() != last_.System();
    const bool new_device = new_system || key.Device() != last_.Device();
    if (new_system) system_ = &AddChild(root_, "Devices", {{"ID", key.System()}});
    if (new_device) device_ = &AddChild(*system_, "Device", {{"Number", key.Device()}});
    if (new_device || key.Context() != last_.Context()) AddContext(key.Context());
    last_ = key;
    return AddChild(key.IsAudio() ? *audio_ : *video_, "Input", {{"Number", key.Input()}});
  }

 private:
  void AddContext(unsigned number) {
    auto& context = number == 0 ? *device_ : AddChild(*device_, "Context", {{"Number", number}});
    video_ = &AddChild(context, "Video");
    audio_ = &AddChild(context, "Audio");
  }

  TiXmlElement& root_;
  TiXmlElement* system_ = nullptr;
  TiXmlElement* device_ = nullptr;
  TiXmlElement* video_ = nullptr;
  TiXmlElement* audio_ = nullptr;
  SearchKey last_{0};
};

std::uint32_t PlayedId(SearchKey input, const SSearchResultKey& key) {
  return ProviderId({input.Context(), input.System(), input.Device()}, key.channel).Value();
}

void DescribeStream(TiXmlElement& element, SearchKey input, const SSearchResultKey& key) {
  SetAttributes(element, {{"Standard", key.standard}, {"StreamID", PlayedId(input, key)}});
  if (!input.IsAudio()) {
    SetAttributes(element, {{"Width", key.width16 * kPixelsPerUnit},
                            {"Height", key.height16 * kPixelsPerUnit}});
  } else if (key.buffer_samples != kNoAudioFormat) {
    SetAttributes(element,
                  {{"SampleRate", key.sample_rate}, {"BufSizeSamples", key.buffer_samples}});
  }
}

void AddResults(TiXmlElement& parent, SearchType type, SearchKey input,
                const InputResults& results) {
  for (const auto& [key, result] : results) {
    const std::int64_t start = EpochSeconds(result.start);
    const std::int64_t end = EpochSeconds(result.end);
    TiXmlElement& element = AddChild(
        parent, "Result",
        {{"Start", start}, {"End", end}, {"Count", result.count}, {"Flags", result.flags}});
    if (type == SearchType::kVideo) DescribeStream(element, input, key);
    if (start < 0 || end < start) {
      Log(LogLevel::kWarning,
          "SEARCH result out of range, start:%" PRId64 ", end:%" PRId64 " stmid:%u", start, end,
          PlayedId(input, key));
    }
  }
}

}  // namespace

void Merge(InputResults& results, const SSearchResultKey& key, const SSearchResult& result) {
  const auto [entry, is_new] = results.try_emplace(key, result);
  if (is_new) return;
  SSearchResult& merged = entry->second;
  merged.start = std::min(merged.start, result.start);
  merged.end = std::max(merged.end, result.end);
  merged.count += result.count;
  merged.flags |= result.flags;
}

std::string BuildSearchResult(const SearchRequest& request, const StreamMap& streams) {
  XmlDocument message;
  TiXmlElement& root = message.StartMessage();
  SetAttributes(root, {{"Type", static_cast<int>(request.type)}});
  if (request.type == SearchType::kVideo) {
    SetAttributes(root, {{"Thumbnail", static_cast<int>(ThumbnailOf(request))}});
  }
  InputTree tree(root);
  for (const auto& [input, results] : streams) {
    if (!results.empty()) AddResults(tree.AddInput(input), request.type, input, results);
  }
  return message.PrintCompact();
}

}  // namespace brask::tovak
