#pragma once

// Log lines go to the host, which is asked for its threshold anew at every line. Safe on any
// thread; nothing here allocates. Never log while holding a lock that a search may need: the host
// may call back in.

#include <cstdarg>
#include <cstdint>
#include <exception>

#include "tovak/host_abi.h"

namespace brask::tovak {

enum class LogLevel : std::int32_t {
  kTrace = 0,
  kInfo = 25,
  kWarning = 50,
  kError = 75,
  kSevere = 100,
};

// Answers the host's result, or 0 when nothing was posted. A line is cut to 2047 characters.
[[gnu::format(printf, 4, 0)]] std::int32_t LogV(std::uint32_t module_id, HostCallback callback,
                                                LogLevel level, const char* format,
                                                va_list arguments);

// LogV with this module's id and the host callback.
[[gnu::format(printf, 2, 3)]] std::int32_t Log(LogLevel level, const char* format, ...);

// Whether the host keeps lines of this level; for lines whose arguments are costly to build.
[[nodiscard]] bool IsLogged(LogLevel level);

// Logs that `activity` failed. A host that throws at the line is not heard.
void LogFailure(const char* activity, const char* reason) noexcept;

// Runs `work` and logs what it throws. Every export and every thread runs inside this. Answers
// whether the work ran to its end.
template <class Work>
bool LogExceptions(const char* activity, Work&& work) noexcept {
  try {
    work();
    return true;
  } catch (const std::exception& error) {
    LogFailure(activity, error.what());
  } catch (...) {
    LogFailure(activity, "unknown exception");
  }
  return false;
}

}  // namespace brask::tovak
