/*
 * Builds and reads the block at the start of the data file: a pack header, then an MPEG program
 * stream map with one information for the program and one entry for each stream. Build() fills the
 * block at fixed offsets, while Parse() keeps just the bytes that the map claims. Program() and
 * Stream() decode from those bytes on each call, going by the lengths stored in them, so shorter
 * layouts than the one written here can be read too.
 */
#include "container/program_map.h"

#include <algorithm>

#include "base/byte_order.h"
#include "container/packet.h"

namespace brask::tovak::ps {
namespace {

using View = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 16> kPackHeader{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00,
                                                   0x04, 0x01, 0x00, 0x00, 0x03, 0xFA, 0xFF, 0xFF};
// Up to the program information: start code, length, version, information length.
constexpr std::array<std::uint8_t, 10> kMapHeader{0x00, 0x00, 0x01, 0xBC, 0x07,
                                                  0xA4, 0xE2, 0xFF, 0x00, 0x5E};
constexpr std::size_t kNameSize = 32;
// Shares the 16-bit rate field with the sample rate, so a rate comes back unchanged only if its
// bit 3 is clear. 8000 with the flag is stored as 8008 and read as 8000 and true.
constexpr std::uint16_t kAudioFlag = 0x0008;
constexpr std::uint16_t kDefaultSampleRate = 8000;

// Offsets from the start of the file.
constexpr std::size_t kPackId = 3;
constexpr std::size_t kMapId = kPackHeader.size() + 3;
constexpr std::size_t kMapLength = kPackHeader.size() + 4;
// The map's length counts from here, as it does not include its own two bytes.
constexpr std::size_t kMapBody = kMapLength + 2;
constexpr std::size_t kInfoLength = kPackHeader.size() + 8;
constexpr std::size_t kInfo = kInfoLength + 2;

enum InfoField : std::size_t {
  kInfoKind = 8,
  kInfoBytes = 9,
  kInfoWords = 12,
  kInfoName = 28,
  kInfoMarker = 60,
  kInfoFlag = 61,
  // kMapHeader ends with the same number, 0x005E, so the two must change together.
  kInfoSize = 94,
};

// The name, and then the flag, count as present only in an information of at least this size.
constexpr std::size_t kInfoWithName = 70;
constexpr std::size_t kInfoWithFlag = 72;

enum EntryField : std::size_t {
  kEntryType = 0,
  kEntryId = 1,
  kEntryLength = 2,
  kEntryFormat = 4,  // picture size or audio buffer size
  kEntryRate = 6,
  kEntryBytes = 8,
  kEntryWords = 10,
  kEntryName = 26,
  kEntrySize = 58,
};

// As much of the range as `bytes` has.
View Slice(View bytes, std::size_t offset, std::size_t size) {
  // The offset is limited first, as subspan() must not start beyond the end. A range wholly
  // outside gives an empty view.
  bytes = bytes.subspan(std::min(offset, bytes.size()));
  return bytes.first(std::min(size, bytes.size()));
}

// 0 when the field lies outside.
std::size_t LengthAt(View bytes, std::size_t offset) {
  return offset + 2 <= bytes.size() ? LoadBig16(&bytes[offset]) : 0;
}

// Stops at a zero or after 32 bytes and writes no terminator, relying on Build() to have zeroed
// the field. A longer name is cut. LoadName() ends at the first zero or at the end of the field,
// so a full one reads back whole.
void StoreName(std::uint8_t* field, const std::string& name) {
  std::copy_n(name.begin(), ::strnlen(name.c_str(), kNameSize), field);
}

std::string LoadName(const std::uint8_t* field) {
  return {field, std::find(field, field + kNameSize, 0)};
}

void StoreInfo(std::uint8_t* info, const SPsProgramInfo& program) {
  std::fill_n(info, kInfoKind, 0xFF);
  info[kInfoKind] = program.stream_kind;
  std::ranges::copy(program.bytes, info + kInfoBytes);
  StoreLittle<decltype(program.words)>(info + kInfoWords, program.words);
  StoreName(info + kInfoName, program.name);
  info[kInfoMarker] = 0x02;
  info[kInfoFlag] = program.flag;
}

void StoreEntry(std::uint8_t* entry, const SPsStreamDesc& stream) {
  entry[kEntryType] = stream.stream_type;
  entry[kEntryId] = stream.stream_id;
  // Counts what follows the length field: 58 - 4 = 54. Stream() adds the 4 again to get from entry
  // to entry.
  StoreBig16(entry + kEntryLength, kEntrySize - kEntryFormat);
  if (IsVideoId(stream.stream_id)) {
    // width16 takes the first byte: 120 and 68 become 78 44.
    StoreBig16(entry + kEntryFormat, stream.width16 << 8 | stream.height16);
    StoreBig16(entry + kEntryRate, 0xFFFF);
  } else {
    StoreBig16(entry + kEntryFormat, stream.buffer_samples);
    StoreBig16(entry + kEntryRate, stream.sample_rate | (stream.audio_flag ? kAudioFlag : 0));
  }
  std::ranges::copy(stream.bytes, entry + kEntryBytes);
  StoreLittle<decltype(stream.words)>(entry + kEntryWords, stream.words);
  StoreName(entry + kEntryName, stream.name);
}

void LoadFormat(View entry, bool video, SPsStreamDesc& stream) {
  if (video) {
    stream.width16 = entry[kEntryFormat];
    stream.height16 = entry[kEntryFormat + 1];
    return;
  }
  const std::uint16_t rate = LoadBig16(&entry[kEntryRate]);
  // Both values mean that no rate was stored. The default then applies and the flag reads false,
  // although 0xFFFF has its bit set.
  const bool given = rate != 0 && rate != 0xFFFF;
  stream.buffer_samples = LoadBig16(&entry[kEntryFormat]);
  stream.sample_rate = given ? static_cast<std::uint16_t>(rate & ~kAudioFlag) : kDefaultSampleRate;
  stream.audio_flag = given && (rate & kAudioFlag) != 0;
}

SPsStreamDesc LoadEntry(View entry, bool video) {
  SPsStreamDesc stream{.stream_type = entry[kEntryType], .stream_id = entry[kEntryId]};
  // Each group of fields is read only if the entry reaches the group's end, and what is missing
  // keeps its default. The caller ensures the first four bytes.
  if (entry.size() >= kEntryBytes) LoadFormat(entry, video, stream);
  if (entry.size() >= kEntryName) {
    stream.bytes = LoadLittle<decltype(stream.bytes)>(&entry[kEntryBytes]);
    stream.words = LoadLittle<decltype(stream.words)>(&entry[kEntryWords]);
  }
  if (entry.size() >= kEntrySize) stream.name = LoadName(&entry[kEntryName]);
  return stream;
}

}  // namespace

// Video ids belong in the entries below kPsFirstAudioStream, as StoreEntry() picks the format by
// id but Stream() by position.
ProgramMap ProgramMap::Build(const SPsProgramInfo& program,
                             std::span<const SPsStreamDesc, kPsStreamCount> streams) {
  // The 2 bytes before the entries hold their total length.
  constexpr std::size_t kEntries = kInfo + kInfoSize + 2;
  static_assert(kEntries + kPsStreamCount * kEntrySize == kPsDataStart, "no CRC follows");

  ProgramMap map;
  // This also zeroes the block, which the ends of the names and the unused bytes of the
  // information rely on.
  map.bytes_.resize(kPsDataStart);
  std::uint8_t* const bytes = map.bytes_.data();
  std::ranges::copy(kPackHeader, bytes);
  std::ranges::copy(kMapHeader, bytes + kPackHeader.size());
  StoreInfo(bytes + kInfo, program);
  StoreBig16(bytes + kEntries - 2, kPsStreamCount * kEntrySize);
  for (std::size_t n = 0; n < streams.size(); ++n) {
    StoreEntry(bytes + kEntries + n * kEntrySize, streams[n]);
  }
  return map;
}

PsResult ProgramMap::Parse(View start) {
  if (start.size() < kPackHeader.size()) return PsResult::kReadFailed;
  const bool present = start[kPackId] == kPackHeader[kPackId];
  // Without the pack id the map becomes empty, which is no error: Program() and Stream() then
  // answer no value. A stored length of 1956 makes 22 + 1956 = 1978 bytes. If `start` ends before
  // the length field, that counts as 0, and the remaining 22 bytes are still more than there are,
  // so the read fails below.
  const std::size_t size = present ? kMapBody + LengthAt(start, kMapLength) : 0;
  // Checked before the short read, as more bytes would not make such a length valid.
  if (size > std::size_t{kPsDataStart}) return PsResult::kInvalid;
  if (size > start.size()) return PsResult::kReadFailed;
  bytes_.assign(start.begin(), start.begin() + size);
  return PsResult::kOk;
}

std::optional<SPsProgramInfo> ProgramMap::Program() const {
  const View info = Slice(bytes_, kInfo, LengthAt(bytes_, kInfoLength));
  // Everything before the name is required; the name and the flag are optional.
  if (info.size() < kInfoName) return std::nullopt;
  SPsProgramInfo program{.stream_kind = info[kInfoKind]};
  program.bytes = LoadLittle<decltype(program.bytes)>(&info[kInfoBytes]);
  program.words = LoadLittle<decltype(program.words)>(&info[kInfoWords]);
  if (info.size() >= kInfoWithName) program.name = LoadName(&info[kInfoName]);
  if (info.size() >= kInfoWithFlag) program.flag = info[kInfoFlag];
  return program;
}

std::optional<SPsStreamDesc> ProgramMap::Stream(std::uint16_t stream) const {
  // A map that is not empty has at least kMapBody bytes, so kMapId lies within it.
  if (stream >= kPsStreamCount || bytes_.empty() || bytes_[kMapId] != 0xBC) return std::nullopt;
  // All entries are as long as the first.
  const std::size_t entries = kInfo + LengthAt(bytes_, kInfoLength) + 2;
  const std::size_t size = kEntryFormat + LengthAt(bytes_, entries + kEntryLength);
  // In the layout that Build() writes, entry 3 starts at 122 + 3 * 58 = 296. An entry beyond the
  // end comes out empty and gives no value.
  const View entry = Slice(bytes_, entries + stream * size, size);
  if (entry.size() < kEntryFormat) return std::nullopt;
  return LoadEntry(entry, stream < kPsFirstAudioStream);
}

}  // namespace brask::tovak::ps
