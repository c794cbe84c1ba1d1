#include "store/record_file_name.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"

namespace brask::tovak {
namespace {

constexpr std::size_t kFixedLength = std::string_view("MMSS-CPPPDDII").size();
constexpr std::size_t kExtensionLength = 3;

bool IsDataExtension(std::string_view text) {
  return text == ".ps" || text == ".PS" || text == ".Ps" || text == ".pS";
}

auto SortKey(const SRecordFileName& file) {
  const std::size_t length = file.name.size() - (file.valid ? kExtensionLength : 0);
  return std::tuple(!file.valid, file.IsAlternative(), file.name.substr(0, length));
}

}  // namespace

std::optional<StreamId> SourceInName(std::string_view name) {
  if (name.size() < kFixedLength) return std::nullopt;
  const auto id = ParseNumber<std::uint32_t>(name.substr(5, 8), 16);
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

  valid = true;
  minute = *minutes;
  second = *seconds;
  source = *id;
  suffix = stem.substr(kFixedLength);
}

bool SRecordFileNameLess::operator()(const SRecordFileName& left,
                                     const SRecordFileName& right) const {
  return SortKey(left) < SortKey(right);
}

}  // namespace brask::tovak
