#pragma once

#include <tinyxml.h>

#include "host/core_eventer.h"
#include "storage/file_system.h"
#include "storage/reservations.h"

namespace brask::tovak {

// Carries out the reservation commands in this module's "Storage" children of the root of a status
// message, and posts the replies. Worker thread only.
void HandleReservations(const TiXmlElement& root, CFileSystem& file_system,
                        CReservations& reservations, ICoreEventer& eventer);

}  // namespace brask::tovak
