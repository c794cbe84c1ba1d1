#pragma once

#include <cstdint>
#include <string_view>

#include "tovak/host_abi.h"

namespace brask::tovak {

// The process-wide host callback: set by Load, null before.
void SetHostCallback(HostCallback callback);
[[nodiscard]] HostCallback GetHostCallback();

// A post from this module to nobody in particular, with a zero payload. It points into `data`.
[[nodiscard]] inline SHostEventRecord MakeEventRecord(std::uint32_t category, std::uint32_t type,
                                                      std::string_view data = {}) {
  return {.size = sizeof(SHostEventRecord),
          .version = TOVAK_RECORD_VERSION,
          .length = static_cast<std::uint32_t>(data.size()),
          .data = data.data(),
          .source = TOVAK_MODULE_ID,
          .category = category,
          .type = type};
}

}  // namespace brask::tovak
