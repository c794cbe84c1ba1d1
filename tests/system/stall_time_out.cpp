#include "system/stall_time_out.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

namespace brask::tovak {
namespace {

using SetOption = CURLcode (*)(CURL*, CURLoption, ...);

// Far beyond what a busy machine takes to answer, yet well within a test's own time limit, so
// that a connection left standing still costs a minute rather than the test.
constexpr long kPatience = 60;
std::atomic<long> stall_seconds{kPatience};

// The library brings libcurl in with dlopen, beyond the reach of RTLD_NEXT.
SetOption RealSetOption() {
  static const auto real = [] {
    void* const library = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    return reinterpret_cast<SetOption>(library != nullptr ? ::dlsym(library, "curl_easy_setopt")
                                                          : nullptr);
  }();
  return real;
}

}  // namespace

StallTimeOut::StallTimeOut(std::chrono::seconds stall) {
  stall_seconds = static_cast<long>(stall.count());
}

StallTimeOut::~StallTimeOut() { stall_seconds = kPatience; }

}  // namespace brask::tovak

// The type of the value follows from the range that the option lies in.
extern "C" [[gnu::visibility("default")]] CURLcode curl_easy_setopt(CURL* handle, CURLoption option,
                                                                    ...) {
  const brask::tovak::SetOption real = brask::tovak::RealSetOption();
  if (real == nullptr) return CURLE_FAILED_INIT;
  std::va_list arguments;
  va_start(arguments, option);
  CURLcode code = CURLE_OK;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    long value = va_arg(arguments, long);
    if (option == CURLOPT_LOW_SPEED_TIME) value = brask::tovak::stall_seconds;
    if (option == CURLOPT_CONNECTTIMEOUT) value = brask::tovak::kPatience;
    code = real(handle, option, value);
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT || option >= CURLOPTTYPE_BLOB) {
    code = real(handle, option, va_arg(arguments, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    code = real(handle, option, va_arg(arguments, void (*)()));
  } else {
    code = real(handle, option, va_arg(arguments, curl_off_t));
  }
  va_end(arguments);
  return code;
}
