/*
 * Takes the names of data files apart and defines their order. The quick filter reads just the id,
 * while the constructor reads the whole name; both get the id from SourceInName, so they cannot
 * disagree on it.
 */
#include "store/record_file_name.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "base/text.h"

namespace brask::tovak {
namespace {

constexpr std::size_t kFixedLength = std::string_view("MMSS-CPPPDDII").size();
constexpr std::size_t kExtensionLength = 3;

bool IsDataExtension(std::string_view text) {
  return text == ".ps" || text == ".PS" || text == ".Ps" || text == ".pS";
}

// Lies above the digit values 0 to 15, so no real digit can be taken for it.
constexpr std::uint8_t kNoDigit = 0xFF;

constexpr std::array<std::uint8_t, 256> kHexadecimalDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  digits.fill(kNoDigit);
  for (int n = 0; n < 10; ++n) digits['0' + n] = static_cast<std::uint8_t>(n);
  for (int n = 0; n < 6; ++n) digits['a' + n] = digits['A' + n] = static_cast<std::uint8_t>(10 + n);
  return digits;
}();

// Every name of an hour is read for its id, and from_chars costs more than the rest of that. The
// same digits pass: hexadecimal ones of either case, and nothing else.
std::optional<std::uint32_t> ParseHexadecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char digit : digits) {
    // A plain char may be signed, and without the cast a byte above 0x7F could index before the
    // table.
    const std::uint8_t nibble = kHexadecimalDigits[static_cast<unsigned char>(digit)];
    if (nibble == kNoDigit) return std::nullopt;
    // "1F" gives 1, then 1 << 4 | 15 = 31. Eight digits fill the 32 bits exactly; more would push
    // the first ones out.
    value = value << 4 | nibble;
  }
  return value;
}

// False sorts before true, so valid names lead and alternative ones follow the other valid ones.
// The extension is cut off a valid name, so two that differ just in its case compare equal and
// would share one map key.
auto SortKey(const SRecordFileName& file) {
  const std::size_t length = file.name.size() - (file.valid ? kExtensionLength : 0);
  return std::tuple(!file.valid, file.IsAlternative(), file.name.substr(0, length));
}

}  // namespace

std::optional<StreamId> SourceInName(std::string_view name) {
  // Also keeps substr from throwing, which it does when its start lies past the end.
  if (name.size() < kFixedLength) return std::nullopt;
  const auto id = ParseHexadecimal(name.substr(5, 8));
  return id ? std::optional(StreamId{*id}) : std::nullopt;
}

bool NamesWantedDevice(std::string_view name, std::span<const SearchKey> wanted) {
  const auto source = SourceInName(name);
  return source &&
         std::ranges::any_of(wanted, [&](SearchKey key) { return key.SharesDeviceWith(*source); });
}

SRecordFileName::SRecordFileName(std::string_view file_name) : name(file_name) {
  if (name.size() < kFixedLength + kExtensionLength || name[4] != '-') return;
  const std::string_view stem = name.substr(0, name.size() - kExtensionLength);
  const auto minutes = ParseNumber<std::uint8_t>(stem.substr(0, 2));
  const auto seconds = ParseNumber<std::uint8_t>(stem.substr(2, 2));
  const auto id = SourceInName(stem);
  if (!minutes || !seconds || !id || !IsDataExtension(name.substr(stem.size()))) return;

  // Set after all parts have parsed, so a name that fails keeps the defaults in every field but
  // the name itself.
  valid = true;
  minute = *minutes;
  second = *seconds;
  source = *id;
  // In "0509-0A1B2C3Da.ps" the stem has 14 characters and the fixed part 13, which leaves "a".
  suffix = stem.substr(kFixedLength);
}

bool SRecordFileNameLess::operator()(const SRecordFileName& left,
                                     const SRecordFileName& right) const {
  return SortKey(left) < SortKey(right);
}

}  // namespace brask::tovak
