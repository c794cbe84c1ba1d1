#include "search/search.h"

#include "host/callback.h"
#include "search/playback.h"
#include "search/target_file_system.h"

namespace brask::tovak {
namespace {

using qo::tovak::SearchTargetFileSystem;

SHostEventRecord ResultPost(std::string_view document) {
  return MakeEventRecord(TOVAK_CATEGORY_MEDIA, TOVAK_TYPE_SEARCH_RESULT, document);
}

std::optional<SearchRequest> ReadRequest(std::string_view text, const Requester& requester) {
  XmlDocument document;
  if (document.Parse(text)) return ParseSearchRequest(document);
  Log(LogLevel::kTrace, "Ignoring bad search request from provider %08X - %s", requester.Id(),
      document.ErrorDesc().c_str());
  return std::nullopt;
}

void AnswerBlank(const SearchRequest& request, const Requester& requester) {
  Log(LogLevel::kInfo, "Returning an empty search result.");
  static_cast<void>(requester.Post(ResultPost(BuildSearchResult(request, {}))));
}

// Collects the recordings and posts the result. Nothing when the requester cancels.
std::optional<PlaybackList> Find(const SearchRequest& request, const FileSystemBase& source,
                                 const Requester& requester) {
  if (request.inputs.empty()) return PlaybackList{};
  auto findings = SearchHelper(requester).CollectFiles(request, source);
  if (!findings || !requester.Deliver(ResultPost(BuildSearchResult(request, findings->streams)))) {
    return std::nullopt;
  }
  return std::move(findings->playback);
}

// False when the requester cancels.
bool Answer(const SearchRequest& request, const FileSystemBase& source, const Requester& requester,
            PsReadAheadBlocks& blocks) {
  if (!request.targets.local) {
    Log(LogLevel::kInfo, "Received local client search request (see audit for details).");
  }
  auto recordings = Find(request, source, requester);
  if (!recordings) return false;
  if (request.type == SearchType::kVideo && recordings->empty()) {
    Log(LogLevel::kWarning,
        "SEARCH: Video search no results (we expect no search unless metadata previously found).");
  }
  return PlayBack(std::move(*recordings), source, requester, blocks);
}

void Complete(const Requester& requester) {
  if (requester.Id() == 0) return;
  requester.Deliver(MakeEventRecord(TOVAK_CATEGORY_MEDIA, TOVAK_TYPE_SEARCH_COMPLETE));
}

void HandleSearchRequest(std::string_view text, const FileSystemBase& source,
                         const Requester& requester, PsReadAheadBlocks& blocks) {
  const auto request = ReadRequest(text, requester);
  if (!request) return;
  if (request->IsBlank()) {
    AnswerBlank(*request, requester);
  } else if (Answer(*request, SearchTargetFileSystem(source, request->targets), requester,
                    blocks)) {
    Complete(requester);
  }
}

}  // namespace

void ExecuteSearch(std::string_view request, std::uint32_t requester, const FileSystemBase& source,
                   ICoreEventer& host, PsReadAheadBlocks& blocks) {
  if (request.empty()) {
    Complete({host, requester});
  } else {
    HandleSearchRequest(request, source, {host, requester}, blocks);
  }
}

}  // namespace brask::tovak
