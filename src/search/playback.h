#pragma once

#include "search/requester.h"
#include "search/search_base.h"

namespace brask::tovak {

// Posts the frames of the recordings, merged by time. Only recordings that overlap are open at
// once, and one that fails costs only its own frames. False when the requester cancels.
[[nodiscard]] bool PlayBack(PlaybackList recordings, const FileSystemBase& source,
                            const Requester& requester);

}  // namespace brask::tovak
