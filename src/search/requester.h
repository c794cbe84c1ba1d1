#pragma once

#include <cstdint>

#include "host/core_eventer.h"
#include "host/log.h"

namespace brask::tovak {

// The party that asked for a search. It cancels the search by refusing any post.
class Requester {
 public:
  Requester(ICoreEventer& host, std::uint32_t id) : host_(host), id_(id) {}

  [[nodiscard]] std::uint32_t Id() const { return id_; }

  // False when it is refused.
  [[nodiscard]] bool Post(SHostEventRecord record) const {
    record.target = id_;
    return host_.PostEvent(&record) == 0;
  }

  // The same, and logs a refusal.
  bool Deliver(const SHostEventRecord& record) const {
    const bool accepted = Post(record);
    if (!accepted) Log(LogLevel::kTrace, "%08X search canceled", id_);
    return accepted;
  }

 private:
  ICoreEventer& host_;
  std::uint32_t id_;
};

}  // namespace brask::tovak
