/*
 * Reads and writes the index header with its stream table, and keeps both up to date as frames are
 * added. Add() numbers records by the running record_count, so it must see frames in the order in
 * which their records lie in the index. Parse() replaces the whole object, while ForgetFrames()
 * takes it back to an index without frames or clips.
 */
#include "container/index_table.h"

#include "base/byte_order.h"

namespace brask::tovak::ps {
namespace {

constexpr std::uint32_t kFormatVersion = 1;

enum HeaderField {
  kVersion = 0,
  kSizeOfHeader = 4,
  kSizeOfEntry = 8,
  kSizeOfRecord = 12,
  kEntryCount = 16,
  kPeriod = 24,
  kSizeOfClip = 36,
  kClipCount = 40,
};

enum EntryField {
  kCount = 0,
  kFirstRecord = 4,
  kLastRecord = 8,
  kEntryPeriod = 12,
  kInput = 24,
  kFlags = 25,
  kContext = 26,
};

constexpr auto Load32 = LoadLittle<std::uint32_t>;
constexpr auto Store32 = StoreLittle<std::uint32_t>;

// Parse() steps through the table with this code's own constants, so the sizes must match exactly.
// The limit on the entry count keeps it within the streams array. Any version but 0 passes, and a
// zeroed header fails.
bool IsKnownLayout(const std::uint8_t* header) {
  return Load32(header + kVersion) != 0 &&
         Load32(header + kSizeOfHeader) == SPsIndexHeader::kHeaderSize &&
         Load32(header + kSizeOfEntry) == SPsIndexHeader::kEntrySize &&
         Load32(header + kSizeOfRecord) == SPsFrameRecord::kSize &&
         Load32(header + kEntryCount) <= kPsStreamCount;
}

SPsStreamEntry LoadEntry(const std::uint8_t* bytes) {
  return {.count = Load32(bytes + kCount),
          .first_record = Load32(bytes + kFirstRecord),
          .last_record = Load32(bytes + kLastRecord),
          .period = LoadPeriod(bytes + kEntryPeriod),
          .input = bytes[kInput],
          .flags = bytes[kFlags],
          .context = bytes[kContext]};
}

void StoreEntry(std::uint8_t* bytes, const SPsStreamEntry& entry) {
  Store32(bytes + kCount, entry.count);
  Store32(bytes + kFirstRecord, entry.first_record);
  Store32(bytes + kLastRecord, entry.last_record);
  StorePeriod(bytes + kEntryPeriod, entry.period);
  bytes[kInput] = entry.input;
  bytes[kFlags] = entry.flags;
  bytes[kContext] = entry.context;
}

// Only the end moves here. For times 1000, 1080 and 1040, kLastAdded ends the period at 1040 and
// kLatest at 1080.
void Extend(Period& period, Stamp time, SPsIndexHeader::End end) {
  if (end == SPsIndexHeader::End::kLastAdded || time.IsAfter(period.last)) period.last = time;
}

}  // namespace

PsResult SPsIndexHeader::Parse(std::span<const std::uint8_t> start) {
  if (start.size() < kHeaderSize) return PsResult::kReadFailed;
  const std::uint8_t* const header = start.data();
  if (!IsKnownLayout(header)) return PsResult::kInvalid;
  *this = {.entry_count = Load32(header + kEntryCount),
           .record_count = Load32(header + kRecordCountOffset),
           .clip_record_size = Load32(header + kSizeOfClip),
           .clip_count = Load32(header + kClipCount),
           .period = LoadPeriod(header + kPeriod)};
  // Size() uses the entry count just loaded: three entries need 64 + 3 * 32 = 160 bytes. On a
  // failure here the header fields have already been replaced.
  if (std::ssize(start) < Size()) return PsResult::kReadFailed;
  // Streams from entry_count on keep the defaults assigned above.
  for (std::size_t n = 0; n < entry_count; ++n) {
    streams[n] = LoadEntry(header + kHeaderSize + n * kEntrySize);
  }
  return PsResult::kOk;
}

std::array<std::uint8_t, SPsIndexHeader::kMaxSize> SPsIndexHeader::EncodeUnfinished() const {
  std::array<std::uint8_t, kMaxSize> bytes{};
  Store32(&bytes[kVersion], kFormatVersion);
  Store32(&bytes[kSizeOfHeader], kHeaderSize);
  Store32(&bytes[kSizeOfEntry], kEntrySize);
  Store32(&bytes[kSizeOfRecord], SPsFrameRecord::kSize);
  // The whole table is written, even if a parsed header had a smaller entry_count.
  Store32(&bytes[kEntryCount], kPsStreamCount);
  StorePeriod(&bytes[kPeriod], period);
  Store32(&bytes[kSizeOfClip], clip_record_size);
  Store32(&bytes[kClipCount], clip_count);
  for (std::size_t n = 0; n < streams.size(); ++n) {
    StoreEntry(&bytes[kHeaderSize + n * kEntrySize], streams[n]);
  }
  return bytes;
}

void SPsIndexHeader::Add(const SPsFrameRecord& record, End end) {
  SPsStreamEntry& stream = streams[record.stream];
  // record_count is still this record's own number, as it grows only further down. If the third
  // frame is the first of its stream, first_record and last_record both become 2.
  if (stream.count++ == 0) {
    stream.first_record = record_count;
    stream.period = {record.time, record.time};
  }
  stream.last_record = record_count;
  // Flags add up: the entry shows a flag once any added frame of the stream has carried it.
  stream.flags |= record.traits.Flags();
  Extend(stream.period, record.time, end);

  if (record_count++ == 0) period = {record.time, record.time};
  Extend(period, record.time, end);
}

void SPsIndexHeader::ForgetFrames() {
  record_count = clip_count = 0;
  period = {};
  // All other fields of an entry return to their defaults. Outside the table, entry_count and
  // clip_record_size stay as they are.
  for (SPsStreamEntry& stream : streams)
    stream = {.input = stream.input, .context = stream.context};
}

}  // namespace brask::tovak::ps
