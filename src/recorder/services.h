#pragma once

#include "base/clock.h"
#include "host/core_eventer.h"
#include "recorder/record_alarms.h"
#include "recorder/record_stats.h"
#include "recorder/write_behind.h"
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
  WriteBehind writes;
};

}  // namespace brask::tovak
