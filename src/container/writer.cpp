#include "container/writer.h"

#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "base/byte_order.h"

namespace brask::tovak::ps {
namespace {

// Cuts the file to `size`, which needs no room on the disk. Should it fail all the same, what is
// left is zeros, which readers pass over, or at worst one record cut short.
void GiveBackSpace(const FileDescriptor& file, std::int64_t size) {
  std::ignore = ::ftruncate(file.Get(), size);
}

}  // namespace

PsResult Writer::Start(const SPsProgramInfo& program,
                       std::span<const SPsStreamDesc, kPsStreamCount> streams) {
  const std::int64_t position = ::lseek(recording_.data.Get(), 0, SEEK_CUR);
  if (position < 0 || ::lseek(recording_.index.Get(), 0, SEEK_SET) < 0) {
    return PsResult::kSeekFailed;
  }
  stream_kind_ = program.stream_kind;
  for (std::size_t n = 0; n < streams.size(); ++n) {
    stream_ids_[n] = streams[n].stream_id;
    recording_.table.streams[n] = {.input = streams[n].input, .context = streams[n].context};
  }
  recording_.table.clip_record_size = SPsClipRecord::kSize;
  recording_.map = ProgramMap::Build(program, streams);
  recording_.data_start = position + kPsDataStart;

  const auto map = recording_.map.Bytes();
  const bool written = WriteIndex(0, recording_.table.EncodeUnfinished()) &&
                       recording_.data.WriteAt(position, map.data(), map.size());
  return written ? PsResult::kOk : PsResult::kWriteFailed;
}

SPsRunResult Writer::WriteFrames(std::span<const SPsFrameInfo> frames, Batch& batch) {
  SPsRunResult run;
  while (run.written < frames.size() && run.result == PsResult::kOk) {
    const auto rest = frames.subspan(run.written);
    const SPsRunResult part =
        WriteBatch(rest.first(std::min(rest.size(), Batch::kCapacity)), batch);
    run = {run.written + part.written, part.result};
  }
  return run;
}

PsResult Writer::WritePacket(std::span<const std::uint8_t> bytes, Batch& batch) {
  batch.Start(chain_);
  const auto packet = WrapPacket(bytes, batch.NextHeader());
  if (!packet || !batch.Add(*packet)) return PsResult::kInvalid;
  return Store(batch) == 1 ? PsResult::kOk : PsResult::kWriteFailed;
}

std::optional<Packet> Writer::MakePacket(const SPsFrameInfo& frame, PacketHeader& header) const {
  if (frame.stream >= kPsStreamCount) return std::nullopt;
  const std::uint8_t id = stream_ids_[frame.stream];
  if (!frame.packet.empty()) {
    const SPsStreamEntry& stream = recording_.table.streams[frame.stream];
    return AdoptPacket(frame, {id, stream.input, stream.context}, header);
  }
  const bool context_by_frame = (stream_kind_ & 0x80) != 0;
  return BuildPacket(frame, {id, frame.input, context_by_frame ? frame.context : stream_kind_},
                     header);
}

SPsRunResult Writer::WriteBatch(std::span<const SPsFrameInfo> frames, Batch& batch) {
  batch.Start(chain_);
  for (const SPsFrameInfo& frame : frames) {
    const auto packet = MakePacket(frame, batch.NextHeader());
    if (!packet || !batch.Add(*packet)) break;
  }
  const std::size_t written = Store(batch);
  if (written < batch.Count()) return {written, PsResult::kWriteFailed};
  return {written, written < frames.size() ? PsResult::kInvalid : PsResult::kOk};
}

// Each step takes as many packets as came through the one before.
std::size_t Writer::Store(Batch& batch) {
  auto records = batch.Write(recording_.data, recording_.data_start);
  records = records.first(Link(records));
  records = records.first(AppendRecords(records, batch));
  for (const SPsFrameRecord& record : records) Count(record);
  if (records.size() == batch.Count()) {
    chain_ = batch.Chain();
  } else {
    for (const SPsFrameRecord& record : records) chain_.Append(record);
  }
  return records.size();
}

// Answers how many of the records their predecessors now lead to. A link to a record that then
// cannot be written does no harm: readers follow no more links than the stream has records.
std::size_t Writer::Link(std::span<SPsFrameRecord> records) {
  const std::uint32_t first = chain_.Count();
  for (std::uint32_t n = 0; n < records.size(); ++n) {
    const std::uint32_t previous = records[n].previous;
    if (previous == kNoRecord) continue;
    SPsFrameRecord& earlier =
        previous >= first ? records[previous - first] : last_records_[records[n].stream];
    earlier.next = first + n;
    const bool left_to_append = previous + 1 >= first;
    if (!left_to_append && !WriteIndex(recording_.RecordPosition(previous), earlier.Encode())) {
      return n;
    }
  }
  return records.size();
}

// Answers how many were written in full. The write begins with the file's last record, which saves
// a call for its link: a recording of one stream needs no other.
std::size_t Writer::AppendRecords(std::span<const SPsFrameRecord> records, Batch& batch) {
  if (records.empty()) return 0;
  const std::uint32_t again = chain_.Count() != 0 ? 1 : 0;
  const auto encoded = batch.Encode(again != 0 ? &last_records_[last_stream_] : nullptr, records);

  iovec piece{encoded.data(), encoded.size()};
  const auto bytes = static_cast<std::size_t>(recording_.index.WriteGathered(
      recording_.RecordPosition(chain_.Count() - again), {&piece, 1}));
  const std::size_t whole = std::max<std::size_t>(bytes / SPsFrameRecord::kSize, again) - again;
  // Followed by the zeros of preallocated space, a record cut short reads as a whole one that has
  // lost its last fields. So it goes at once: a reader that comes before the close finds only
  // whole records.
  if (whole < records.size()) {
    const auto kept = chain_.Count() + static_cast<std::uint32_t>(whole);
    GiveBackSpace(recording_.index, recording_.RecordPosition(kept));
  }
  return whole;
}

void Writer::Count(const SPsFrameRecord& record) {
  last_records_[record.stream] = record;
  last_stream_ = record.stream;
  recording_.table.Add(record, SPsIndexHeader::End::kLastAdded);
  recording_.clips.Add(record);
}

bool Writer::WriteIndex(std::int64_t position, std::span<const std::uint8_t> bytes) {
  return recording_.index.WriteAt(position, bytes.data(), bytes.size());
}

void Writer::Finish() {
  if (preallocated_) {
    GiveBackSpace(recording_.data, recording_.data_start + chain_.DataSize());
    // Before the clips, which may not get through: no space is kept behind the last record.
    GiveBackSpace(recording_.index, recording_.ClipPosition(0));
  }
  if (WriteClips()) FinishIndex();
}

bool Writer::WriteClips() {
  recording_.clips.CloseAll();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(recording_.clips.Closed().size() * SPsClipRecord::kSize);
  for (const SPsClipRecord& clip : recording_.clips.Closed()) {
    std::ranges::copy(clip.Encode(), std::back_inserter(bytes));
  }
  return WriteIndex(recording_.ClipPosition(0), bytes);
}

// The record count goes last and alone. Until it is there, readers recover the recording and
// believe nothing else of the table.
void Writer::FinishIndex() {
  SPsIndexHeader& table = recording_.table;
  table.clip_count = static_cast<std::uint32_t>(recording_.clips.Closed().size());
  if (!WriteIndex(0, table.EncodeUnfinished())) return;
  std::array<std::uint8_t, 4> count;
  StoreLittle<std::uint32_t>(count.data(), table.record_count);
  WriteIndex(SPsIndexHeader::kRecordCountOffset, count);
}

}  // namespace brask::tovak::ps
