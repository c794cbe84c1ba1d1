#include "container/recording.h"

#include <sys/stat.h>

#include "container/block_reader.h"

namespace brask::tovak::ps {
namespace {

// Reads up to kSize bytes at `offset` and has `target` parse them.
template <std::size_t kSize>
PsResult ParseAt(const FileDescriptor& file, std::int64_t offset, auto& target) {
  if (offset < 0) return PsResult::kSeekFailed;
  std::array<std::uint8_t, kSize> bytes;
  return target.Parse({bytes.data(), file.ReadAt(offset, bytes.data(), bytes.size())});
}

// Whether the writer completed the table, and the file still has all that the table counts.
bool IsComplete(const Recording& recording, std::int64_t index_size) {
  const SPsIndexHeader& table = recording.table;
  std::uint64_t in_streams = 0;
  for (const SPsStreamEntry& stream : table.streams) in_streams += stream.count;
  return table.record_count != 0 && table.record_count == in_streams &&
         recording.ClipPosition(table.clip_count) <= index_size;
}

// Tells a frame record from what may follow the last one: clip records, which have zeros for the
// traits, half a record before zeros, or anything else. A record fits both the packet before it
// and its stream's last record; one of the two will do, so that a damaged field ends nothing.
bool Continues(const RecordChain& chain, const SPsFrameRecord& record) {
  const bool has_traits = record.traits.marks != 0 || record.traits.source != 0;
  return has_traits && record.next != 0 &&
         (record.offset == chain.DataSize() || record.previous == chain.LastOf(record.stream));
}

// Records carry only the low bits of input and context, the table the whole of them.
void ReconcileSource(SPsStreamEntry& stream, FrameTraits first) {
  if ((stream.input & 15) != first.Input()) stream.input = first.Input();
  if ((stream.context & 3) != first.Context()) stream.context = first.Context();
}

// Goes by the index alone: the local copy of an archived recording may have none of its packets.
void Recover(Recording& recording, std::int64_t index_size) {
  SPsIndexHeader& table = recording.table;
  table.ForgetFrames();
  // Not the reader's blocks: a writer may yet put links into the records that are read here.
  BlockReader blocks(recording.index, recording.RecordPosition(0), index_size);
  RecordChain chain;
  while (chain.Count() != kNoRecord && recording.RecordPosition(chain.Count()) < index_size) {
    const auto* bytes = blocks.Read(recording.RecordPosition(chain.Count()), SPsFrameRecord::kSize);
    const auto record = bytes != nullptr ? SPsFrameRecord::Decode(bytes) : std::nullopt;
    if (!record || !Continues(chain, *record)) break;
    SPsStreamEntry& stream = table.streams[record->stream];
    if (stream.count == 0) ReconcileSource(stream, record->traits);
    chain.Append(*record);
    table.Add(*record, SPsIndexHeader::End::kLatest);
    recording.clips.Add(*record);
  }
  recording.clips.CloseAll();
}

PsResult LoadIndex(Recording& recording) {
  const PsResult result =
      ParseAt<SPsIndexHeader::kMaxSize>(recording.index, recording.index_base, recording.table);
  if (result != PsResult::kOk) return result;
  // Measured after the table was read, which a writer completes last.
  const auto index_size = recording.index.Size();
  if (!index_size) return PsResult::kReadFailed;
  if (!IsComplete(recording, *index_size)) Recover(recording, *index_size);
  return PsResult::kOk;
}

// No value where no whole packet begins.
std::optional<PacketHeader> HeaderAt(const FileDescriptor& data, std::int64_t position,
                                     std::int64_t file_size) {
  PacketHeader header;
  const std::size_t size = header.bytes.size();
  if (data.ReadAt(position, header.bytes.data(), size) != size) return std::nullopt;
  if (!header.HasStartCode() || header.Size() < size) return std::nullopt;
  if (position + header.Size() > file_size) return std::nullopt;
  return header;
}

PsResult Scan(Recording& recording) {
  struct stat status {};
  if (::fstat(recording.data.Get(), &status) != 0) return PsResult::kReadFailed;
  RecordChain chain;
  while (const auto header =
             HeaderAt(recording.data, recording.data_start + chain.DataSize(), status.st_size)) {
    const auto record = chain.Next(*header, header->Size(), header->TimeOfAnyForm(status.st_ctime));
    if (record.previous != kNoRecord) recording.scanned[record.previous].next = chain.Count();
    chain.Append(record);
    recording.scanned.push_back(record);
    recording.table.Add(record, SPsIndexHeader::End::kLastAdded);
  }
  return PsResult::kOk;
}

}  // namespace

PsResult Recording::Load(std::int64_t data_offset) {
  const PsResult index_result = index ? LoadIndex(*this) : PsResult::kOk;
  if (index_result != PsResult::kOk) {
    // A power cut can leave an index without the whole of its header. The packets still tell
    // their frames, as they do where the index is missing.
    index = FileDescriptor{};
    index_base = 0;
    table = {};
  }
  PsResult result = ParseAt<kPsDataStart>(data, data_offset, map);
  if (result == PsResult::kOk) {
    data_start = data_offset + std::ssize(map.Bytes());
    if (!index) result = Scan(*this);
  }
  const bool found_frames = result == PsResult::kOk && table.record_count != 0;
  return index_result == PsResult::kOk || found_frames ? result : index_result;
}

void Recording::Describe(const SPsFrameRecord& record, SPsFrameInfo& frame) const {
  frame.stream = record.stream;
  frame.kind = record.traits.Kind();
  frame.flags = record.traits.Flags();
  frame.input = record.traits.Input();
  frame.context = record.traits.Context();
  frame.offset = data_start + record.offset;
  frame.size = record.size;
  frame.frames_since_key = record.frames_since_key;
  DescribeTime(record.time, frame);
}

}  // namespace brask::tovak::ps
