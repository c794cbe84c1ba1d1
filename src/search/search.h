#pragma once

#include <cstdint>
#include <string_view>

#include "host/core_eventer.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Answers one search request on the calling thread; any number may run at once. The requester gets
// the result document, for a video search the frames, and then a completion. A request that is not
// understood gets nothing, and a post that is refused is the last.
void ExecuteSearch(std::string_view request, std::uint32_t requester, const FileSystemBase& source,
                   ICoreEventer& host);

}  // namespace brask::tovak
