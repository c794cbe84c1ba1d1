#pragma once

#include <tinyxml.h>

#include <string>

#include "base/time.h"
#include "host/core_eventer.h"

namespace brask::tovak {

// Whether the element's "ID" is this module's.
[[nodiscard]] bool IsAddressedToModule(const TiXmlElement& element);

// Posts a copy of `element`, with this module's "ID", as a status message. Safe on any thread.
void PostStorageXml(ICoreEventer& eventer, const TiXmlElement& element);

// Adds to a "Storage" element the "Drive" that says that a drive is missing.
void AddDriveNotFound(TiXmlElement& storage, const std::string& drive, bool alarm, WallTime now);

}  // namespace brask::tovak
