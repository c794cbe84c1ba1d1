#pragma once

#include <optional>
#include <span>
#include <vector>

#include "container/ps_types.h"

namespace brask::tovak::ps {

// What precedes the packets of a data file: the pack header and the program stream map. Empty for
// a file that begins with its packets.
class ProgramMap {
 public:
  [[nodiscard]] static ProgramMap Build(const SPsProgramInfo& program,
                                        std::span<const SPsStreamDesc, kPsStreamCount> streams);

  // `start` is the first kPsDataStart bytes of the recording, or as many as there are.
  [[nodiscard]] PsResult Parse(std::span<const std::uint8_t> start);

  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }
  [[nodiscard]] std::optional<SPsProgramInfo> Program() const;
  // Without input, flags and context, which only the index has.
  [[nodiscard]] std::optional<SPsStreamDesc> Stream(std::uint16_t stream) const;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace brask::tovak::ps
