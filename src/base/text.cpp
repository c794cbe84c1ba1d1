#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace brask::tovak {

std::optional<std::int64_t> LeadingNumber(const char* text) {
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  const std::int64_t value = std::strtoll(text, &end, 10);
  if (end == text) return std::nullopt;
  return value;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length <= 0) return {};

  std::string text(length, '\0');
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

std::string FormatCount(std::uint64_t value) {
  try {
    std::ostringstream text;
    text.imbue(std::locale("en_US.UTF-8"));
    text << value;
    return text.str();
  } catch (const std::runtime_error&) {
    return std::to_string(value);
  }
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string KnownErrorText(int error) {
  return ::strerrordesc_np(error) != nullptr ? ErrorText(error) : std::string();
}

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && !path.ends_with('/')) path += '/';
  return path;
}

}  // namespace brask::tovak
