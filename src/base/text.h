#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brask::tovak {

// The number that makes up the whole of `text`.
template <class Number>
[[nodiscard]] std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// The decimal number that `text` starts with, after any blanks and a sign; the rest is ignored.
// A number that is too large saturates.
[[nodiscard]] std::optional<std::int64_t> LeadingNumber(const char* text);

[[nodiscard, gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// 1234567 as "1,234,567"; plain digits where the locale en_US.UTF-8 is missing.
[[nodiscard]] std::string FormatCount(std::uint64_t value);

// The system's text for an errno value. Safe on any thread.
[[nodiscard]] std::string ErrorText(int error);
// The same, but empty for a value for which the system has no text of its own.
[[nodiscard]] std::string KnownErrorText(int error);

// `path` with a final '/'. An empty path stays empty.
[[nodiscard]] std::string WithTrailingSlash(std::string path);

}  // namespace brask::tovak
