#pragma once

#include <atomic>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "storage/bookmarks.h"
#include "storage/retention_rules.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Copies, so that a sweep shares nothing with the worker.
struct SweepInput {
  DriveList volumes;
  RetentionRules rules;
  BookmarkTable bookmarks;
};

// Deletes the recordings that have expired and are under no bookmark, then posts how much each
// bookmark holds. Ends early, without the post, when `stop` is set.
void do_sweep(const SweepInput& input, const std::atomic<bool>& stop, const Clock& clock,
              ICoreEventer& eventer);

}  // namespace brask::tovak
