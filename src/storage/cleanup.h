#pragma once

#include <atomic>

#include "base/clock.h"
#include "storage/reservations.h"
#include "store/file_system_base.h"

namespace brask::tovak {

// Logs the recordings without frames, the index and metadata files without a recording and the
// empty directories on `drives`, and with `removing` deletes them. Leaves alone what the recorder
// may still be writing: the recordings of the present hour and those of `being_written`, which
// look old once the clock is set forward. Ends early when `stop` is set.
void do_cleanup(const DriveList& drives, const CReservations& being_written,
                const std::atomic<bool>& stop, bool removing, const Clock& clock);

}  // namespace brask::tovak
