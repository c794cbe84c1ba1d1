#pragma once

#include "container/ps_file.h"
#include "search/requester.h"
#include "search/search_base.h"

namespace brask::tovak {

// Posts the frames of the recordings, merged by time. Only recordings that overlap are open at
// once, and one that fails costs only its own frames. Their read-ahead blocks come from `blocks`
// and go back there. False when the requester cancels.
[[nodiscard]] bool PlayBack(PlaybackList recordings, const FileSystemBase& source,
                            const Requester& requester, PsReadAheadBlocks& blocks);

}  // namespace brask::tovak
