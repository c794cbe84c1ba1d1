#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/log.h"

namespace brask::tovak {

// Stands in as the host callback while it lives, and keeps the log lines as "<level> <text>". One
// made while another lives takes over until it ends.
class LogCapture {
 public:
  explicit LogCapture(LogLevel threshold = LogLevel::kTrace);
  ~LogCapture();

  // The lines since the last call.
  std::vector<std::string> Take();
  // How often the threshold was asked for since the last call.
  std::size_t TakeQueries();

  // Called with each line on the thread that logs it, before the line is kept. Set it while no
  // other thread logs.
  std::function<void(const std::string&)> on_line;

 private:
  static std::int32_t Callback(SHostEventRecord* record, std::uint32_t reserved);

  LogCapture* const previous_;
  const LogLevel threshold_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::size_t queries_ = 0;
};

}  // namespace brask::tovak
