#pragma once

#include <vector>

#include "base/clock.h"
#include "container/ps_file.h"
#include "host/core_eventer.h"
#include "recorder/record_alarms.h"
#include "recorder/record_stats.h"
#include "storage/file_system.h"
#include "storage/reservations.h"

namespace brask::tovak {

// What all record streams share. It outlives them.
struct RecorderServices {
  ICoreEventer& eventer;
  const Clock& clock;
  CFileSystem& file_system;
  CReservations reservations;
  CRecordAlarms alarms{eventer};
  SRecordStats stats;
  // The worker writes one group at a time, so every stream borrows these for its writes: no stream
  // holds memory for writing between its groups, and no write allocates once they have grown.
  PsWriteRoom write_room;
  std::vector<SPsFrameInfo> frame_run;
};

}  // namespace brask::tovak
