#pragma once

// Channels and frames in the terms of the container.

#include <array>

#include "container/ps_types.h"
#include "recorder/stream_channel.h"

namespace brask::tovak {

[[nodiscard]] std::array<SPsStreamDesc, kSlots> DescribeStreams(const StreamChannels& channels);

// The answer points into `frame` and its buffer.
[[nodiscard]] SPsFrameInfo DescribeFrame(unsigned slot, const SStreamChannel& channel,
                                         const SCachedFrame& frame);

}  // namespace brask::tovak
