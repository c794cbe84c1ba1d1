#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"
#include "tovak/host_abi.h"

namespace brask::tovak {

// The channel to the host. Safe on any thread.
class ICoreEventer {
 public:
  virtual ~ICoreEventer() = default;

  // Answers the host's result: nonzero means refused.
  virtual std::int32_t PostEvent(SHostEventRecord* record) = 0;

  // Posts a document as TOVAK_CATEGORY_CONFIG or TOVAK_CATEGORY_STATUS. A refusal is logged.
  virtual void PostXmlEvent(const std::string& text, std::uint32_t category) = 0;

  // Hands a borrowed buffer back. BorrowedBuffer calls this.
  virtual std::int32_t PostHostEvent(const void* buffer) = 0;

  [[nodiscard]] virtual WallTime GetTime() const = 0;

  // True from Close on.
  [[nodiscard]] virtual bool IsStopping() const = 0;
};

}  // namespace brask::tovak
