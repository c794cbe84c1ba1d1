#pragma once

#include <cstdint>
#include <string_view>

#include "container/ps_file.h"
#include "host/core_eventer.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Answers one search request on the calling thread; any number may run at once. The requester gets
// the result document, for a video search the frames, and then a completion. A request that is not
// understood gets nothing, and a post that is refused is the last. Playback borrows its read-ahead
// blocks from `blocks`.
void ExecuteSearch(std::string_view request, std::uint32_t requester, const FileSystemBase& source,
                   ICoreEventer& host, PsReadAheadBlocks& blocks);

}  // namespace brask::tovak
