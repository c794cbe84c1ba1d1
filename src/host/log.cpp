#include "host/log.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/callback.h"

namespace brask::tovak {
namespace {

constexpr std::size_t kLineCapacity = 2048;

bool HostKeeps(std::uint32_t module_id, HostCallback callback, LogLevel level) {
  if (callback == nullptr) return false;
  SHostEventRecord query = MakeEventRecord(TOVAK_CATEGORY_LOG, TOVAK_TYPE_QUERY);
  query.source = module_id;
  return static_cast<std::int32_t>(level) >= callback(&query, 0);
}

}  // namespace

std::int32_t LogV(std::uint32_t module_id, HostCallback callback, LogLevel level,
                  const char* format, va_list arguments) {
  if (!HostKeeps(module_id, callback, level)) return 0;

  std::array<char, kLineCapacity> text;
  const int formatted = std::vsnprintf(text.data(), text.size(), format, arguments);
  if (formatted < 1) return 0;

  // The length of a line that was cut includes its terminator.
  const auto length = std::min<std::size_t>(formatted, text.size());
  auto line = MakeEventRecord(TOVAK_CATEGORY_LOG, TOVAK_TYPE_LOG_LINE, {text.data(), length});
  line.source = module_id;
  line.payload.log = {TOVAK_PAYLOAD_SIZE, TOVAK_RECORD_VERSION, static_cast<std::int32_t>(level)};
  return callback(&line, 0);
}

std::int32_t Log(LogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::int32_t result = LogV(TOVAK_MODULE_ID, GetHostCallback(), level, format, arguments);
  va_end(arguments);
  return result;
}

bool IsLogged(LogLevel level) { return HostKeeps(TOVAK_MODULE_ID, GetHostCallback(), level); }

void LogFailure(const char* activity, const char* reason) noexcept {
  try {
    Log(LogLevel::kError, "%s failed - %s", activity, reason);
  } catch (...) {
  }
}

}  // namespace brask::tovak
