#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/ids.h"

namespace brask::tovak {

// The name of a data file, "MMSS-CPPPDDII" + suffix + ".ps", taken apart. It points into the text
// it was made from. The digits of the id and the extension may be of either case.
struct SRecordFileName {
  explicit SRecordFileName(std::string_view file_name);

  // Two decimal digits each, not held to 59.
  [[nodiscard]] std::chrono::seconds SinceHour() const {
    return std::chrono::minutes{minute} + std::chrono::seconds{second};
  }
  // The second recording that a stream opened within one second.
  [[nodiscard]] bool IsAlternative() const { return suffix == "a"; }

  std::string_view name;
  bool valid = false;
  // The rest is empty or zero unless the name is valid.
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  StreamId source;
  std::string_view suffix;
};

// The stream id in the name of any of a recording's files, whatever stands around it.
[[nodiscard]] std::optional<StreamId> SourceInName(std::string_view name);

// Whether the name carries the stream id of a device and context that `wanted` has an input of.
[[nodiscard]] bool NamesWantedDevice(std::string_view name, std::span<const SearchKey> wanted);

// The order in which the files of an hour are listed: recordings by time and id, then the
// alternative ones likewise, then names that are no recording's.
struct SRecordFileNameLess {
  [[nodiscard]] bool operator()(const SRecordFileName& left, const SRecordFileName& right) const;
};

}  // namespace brask::tovak
