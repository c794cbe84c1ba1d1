#pragma once

#include <atomic>

#include "base/clock.h"
#include "host/core_eventer.h"
#include "storage/bookmarks.h"
#include "storage/reservations.h"
#include "storage/retention_rules.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Copies, so that a sweep shares nothing with the worker.
struct SweepInput {
  DriveList volumes;
  RetentionRules rules;
  BookmarkTable bookmarks;
  // Among them the recordings that were being written when the sweep began. A clock set forward
  // meanwhile makes them look old, but deleting them would lose what is still to be written.
  CReservations being_written;
};

// Deletes the recordings that have expired and are under no bookmark, then posts how much each
// bookmark holds. Ends early, without the post, when `stop` is set.
void do_sweep(const SweepInput& input, const std::atomic<bool>& stop, const Clock& clock,
              ICoreEventer& eventer);

}  // namespace brask::tovak
