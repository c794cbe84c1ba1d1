// The life of a context, and the queries that need no reading.

#include "container/ps_file.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "container/open_recording.h"

namespace brask::tovak {
namespace {

// Fills in the stream and the time only; the other fields keep their defaults, since a period in
// the index tells no more than its two moments.
SPsFrameInfo DescribeMoment(std::uint16_t stream, ps::Stamp time) {
  SPsFrameInfo frame{.stream = stream};
  ps::DescribeTime(time, frame);
  return frame;
}

// A stream's entry, or the like for the whole recording. Empty when there is no such stream.
ps::SPsStreamEntry EntryOf(const SPsFile& file, std::uint16_t stream) {
  // A closed file gives an entry with count 0, so callers that stop at that count never touch the
  // null state.
  if (!file.IsOpen()) return {};
  const ps::SPsIndexHeader& table = file.state->recording.table;
  if (stream < kPsStreamCount) return table.streams[stream];
  if (stream != kPsWholeRecording) return {};
  // The whole recording runs from record 0 to the last. With no records the last index means
  // nothing, so the count has to be tested before it is used.
  return {table.record_count, 0, table.record_count - 1, table.period};
}

}  // namespace

// Defined here and not in the header, where OpenRecording is still incomplete and unique_ptr could
// not delete it.
SPsFile::SPsFile() = default;
SPsFile::SPsFile(SPsFile&& other) noexcept = default;
SPsFile::~SPsFile() { PsFileClose(*this); }

// Takes the other's state before closing its own, so that assigning a file to itself leaves the
// recording open. Closing first would destroy the state that is about to be moved.
SPsFile& SPsFile::operator=(SPsFile&& other) noexcept {
  auto taken = std::move(other.state);
  PsFileClose(*this);
  state = std::move(taken);
  return *this;
}

bool SPsFile::IsWritable() const { return IsOpen() && state->writer.has_value(); }

bool SPsFile::HasIndex() const { return IsOpen() && state->recording.index; }

// Adds the clips in the index, those closed but not yet stored, and those still open: 5, 2 and 1
// make 8.
std::size_t SPsFile::ClipCount() const {
  if (!IsOpen()) return 0;
  const ps::Recording& recording = state->recording;
  return recording.table.clip_count + recording.clips.Closed().size() + recording.clips.OpenCount();
}

std::uint32_t SPsFile::ClipRecordSize() const {
  return IsOpen() ? state->recording.table.clip_record_size : 0;
}

// Closing twice does no harm: without a state there is nothing to finish or free. The destructor
// and the noexcept assignment both come through here, so a bad_alloc that escaped would end the
// process. The state is released even when finishing ran out of memory.
void PsFileClose(SPsFile& file) {
  try {
    if (file.IsWritable()) file.state->writer->Finish();
  } catch (const std::bad_alloc&) {
    // Like a failed write, this leaves an unfinished index.
  }
  file.state.reset();
}

PsResult PsFileOpen(SPsFile& file, const std::string& path) {
  return PsFileOpenAt(file, path, 0, 0);
}

PsResult PsFileOpenAt(SPsFile& file, const std::string& path, std::int64_t data_offset,
                      std::int64_t index_offset) {
  PsFileClose(file);
  auto data = FileDescriptor::OpenRegular(path, O_RDONLY);
  if (!data) return PsResult::kOpenFailed;
  // An index inside the data file gets a descriptor of its own on the same path. One that cannot
  // be opened for another reason than EINVAL goes on as a closed descriptor, and loading has to do
  // without it.
  auto index = FileDescriptor::OpenRegular(index_offset == 0 ? IndexPathOf(path) : path, O_RDONLY);
  // A recording may lack its index, but not have something else in its place.
  if (!index && errno == EINVAL) return PsResult::kOpenFailed;
  return PsFileOpenFromHandles(file, std::move(data), std::move(index), data_offset, index_offset);
}

PsResult PsFileOpenFromHandles(SPsFile& file, FileDescriptor data, FileDescriptor index,
                               std::int64_t data_offset, std::int64_t index_offset) {
  PsFileClose(file);
  if (!data) return PsResult::kOpenFailed;
  auto state = std::make_unique<ps::OpenRecording>();
  // Tests `index` before it is moved from below. Without an index the base is 0, whatever offset
  // was given.
  state->recording.index_base = index ? index_offset : 0;
  state->recording.data = std::move(data);
  state->recording.index = std::move(index);
  const PsResult result = state->recording.Load(data_offset);
  // The new state is built apart and handed over only after a successful load, so `file` never
  // holds a half-loaded recording.
  if (result == PsResult::kOk) file.state = std::move(state);
  return result;
}

// The new file is opened before the old descriptor is replaced, which is why a failure changes
// nothing. The offsets still come from the index held, so the copy must have its packets at the
// same places. A writer is refused.
PsResult PsFileReopenData(SPsFile& file, const std::string& path) {
  if (!file.IsOpen() || file.IsWritable()) return PsResult::kInvalid;
  auto data = FileDescriptor::OpenRegular(path, O_RDONLY);
  if (!data) return PsResult::kOpenFailed;
  file.state->recording.data = std::move(data);
  return PsResult::kOk;
}

std::optional<SPsProgramInfo> PsFileGetProgramInfo(const SPsFile& file) {
  return file.IsOpen() ? file.state->recording.map.Program() : std::nullopt;
}

std::optional<SPsStreamDesc> PsFileGetStreamInfo(const SPsFile& file, std::uint16_t stream) {
  if (!file.IsOpen()) return std::nullopt;
  const ps::Recording& recording = file.state->recording;
  auto description = recording.map.Stream(stream);
  // The map lacks these three fields, so they come from the index table; without an index they
  // stay as the map gave them.
  if (description && recording.index) {
    const ps::SPsStreamEntry& entry = recording.table.streams[stream];
    description->input = entry.input;
    description->flags = entry.flags;
    description->context = entry.context;
  }
  return description;
}

// With an index, the ends come from the stored period and carry only stream and time. Without one,
// the first and last scanned records are described in full.
std::optional<SPsTimeRange> PsFileGetTimeRange(const SPsFile& file, std::uint16_t stream) {
  const ps::SPsStreamEntry entry = EntryOf(file, stream);
  if (entry.count == 0) return std::nullopt;
  const ps::Recording& recording = file.state->recording;
  if (recording.index) {
    return SPsTimeRange{DescribeMoment(stream, entry.period.first),
                        DescribeMoment(stream, entry.period.last)};
  }
  SPsTimeRange range;
  recording.Describe(recording.scanned[entry.first_record], range.first);
  recording.Describe(recording.scanned[entry.last_record], range.last);
  return range;
}

std::uint32_t PsFileGetFrameCount(const SPsFile& file, std::uint16_t stream) {
  return EntryOf(file, stream).count;
}

std::uint32_t PsFileCountFrames(const SPsFile& file, PsStreamSet set) {
  // The 0 for a closed file or too large a set also makes PsFileReadFrameOfSet refuse every
  // ordinal.
  if (!file.IsOpen() || set.size() > kPsStreamCount) return 0;
  const auto& streams = file.state->recording.table.streams;
  return ps::StreamMask(set).Sum([&](int stream) { return streams[stream].count; });
}

std::int64_t PsFileGetTotalSize(const SPsFile& file) {
  if (!file.IsOpen()) return 0;
  const ps::Recording& recording = file.state->recording;
  // Open clips are left out here, though ClipCount includes them. A reader has nothing unwritten.
  const std::int64_t unwritten = file.IsWritable() ? std::ssize(recording.clips.Closed()) : 0;
  return recording.data.Size().value_or(0) + recording.index.Size().value_or(0) +
         unwritten * std::int64_t{ps::SPsClipRecord::kSize};
}

}  // namespace brask::tovak
