#pragma once

// Pieces of the storage messages, and recordings made by hand.

#include <cstdint>
#include <string>

#include "base/text.h"
#include "base/time.h"
#include "support/files.h"

namespace brask::tovak {

// Covers device `device` of system 0x00030000.
inline std::string BookmarkXml(const char* id, int device, WallSeconds start, WallSeconds end) {
  return Format(R"(<Bookmark ID="%s" Start="%lld" End="%lld"><Devices ID="196608">)"
                R"(<Device Number="%d"><Video /></Device></Devices></Bookmark>)",
                id, static_cast<long long>(EpochSeconds(start)),
                static_cast<long long>(EpochSeconds(end)), device);
}

inline std::string CasesXml(const std::string& bookmarks) {
  return R"(<Cases ID="393216"><Case ID="case">)" + bookmarks + "</Case></Cases>";
}

// Positive: keep at least so many days. Negative: expire after them.
inline std::string GlobalRuleXml(int days) {
  return Format(R"(<Expiration Type="%d" Days="%d"/>)", days < 0 ? 2 : 1, days < 0 ? -days : days);
}

// Asks for room for another module.
inline std::string ReservationXml(const char* guid, int gb) {
  return Format(R"(<Qarv><Storage ID="327680"><Reservation GUID="%s" Command="4" ReserveGB="%d"/>)"
                R"(</Storage></Qarv>)",
                guid, gb);
}

// Writes a data file of 2048 bytes and an index of one. Answers the path relative to the drive.
inline std::string PutRecording(const std::string& drive, WallSeconds start, std::uint32_t stream) {
  const std::string path = FormatLocal(start, "%Y/%m/%d/%H/%M%S-") + Format("%08X.ps", stream);
  WriteFile(drive + path, std::string(2048, 'x'));
  WriteFile(drive + path + 'i', "i");
  return path;
}

}  // namespace brask::tovak
