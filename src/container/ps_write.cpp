// The operations that create a recording and add to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "container/open_recording.h"
#include "container/ps_file.h"

namespace brask::tovak {
namespace {

// Truncation gives the Writer the empty files it expects. Read access is needed as well, since a
// Reader works on the descriptors of the same Recording.
constexpr int kReplace = O_RDWR | O_CREAT | O_TRUNC;

// Asked before a file is touched, so that a bad call destroys nothing.
bool CanDescribe(const SPsProgramInfo& program, std::span<const SPsStreamDesc> streams) {
  return program.flag == 0 && streams.size() == kPsStreamCount;
}

// Only a hint: where the space cannot be had, the files grow as they are written.
void Preallocate(const FileDescriptor& data, const FileDescriptor& index, std::int32_t expected) {
  constexpr std::int32_t kPage = 4096;
  constexpr std::int32_t kLargeIndex = 10 << 20;
  // Rounded down to whole pages, but never below two, so that each file gets at least one:
  // fallocate rejects a length of zero. With 10000 expected, the total is 8192, split 4096 and
  // 4096. With 100 MiB, the index gets 10 MiB and the data 90 MiB.
  const std::int32_t total = std::max(expected / kPage * kPage, 2 * kPage);
  const std::int32_t for_index = total < 2 * kLargeIndex ? kPage : kLargeIndex;
  std::ignore = ::fallocate(data.Get(), 0, 0, total - for_index);
  std::ignore = ::fallocate(index.Get(), 0, 0, for_index);
}

// Sets `file.state` only once the writer has put down the index header and the program map, so a
// failed start leaves `file` without a recording.
PsResult Start(SPsFile& file, FileDescriptor data, FileDescriptor index,
               const SPsProgramInfo& program, std::span<const SPsStreamDesc> streams,
               std::int32_t expected_size) {
  if (!data || !index) return PsResult::kOpenFailed;
  // Repeated here for PsFileCreateFromHandles, which does not ask beforehand. The fixed-size
  // `first` below relies on the count.
  if (!CanDescribe(program, streams)) return PsResult::kInvalid;
  if (expected_size != 0) Preallocate(data, index, expected_size);
  auto state = std::make_unique<ps::OpenRecording>();
  state->recording.data = std::move(data);
  state->recording.index = std::move(index);
  // The writer keeps a reference to the recording, so both live in one heap object, whose address
  // stays the same when `state` is moved. It is told of the preallocation because its Finish must
  // cut off the unused space.
  ps::Writer& writer = state->writer.emplace(state->recording, expected_size != 0);
  const PsResult result = writer.Start(program, streams.first<kPsStreamCount>());
  if (result == PsResult::kOk) file.state = std::move(state);
  return result;
}

// The caller can still learn from errno why the creation failed, whatever unlink sets.
void RemoveKeepingErrno(const std::string& path) {
  const int cause = errno;
  ::unlink(path.c_str());
  errno = cause;
}

int Chmod(const FileDescriptor& file, mode_t mode) {
  return ::fchmod(file.Get(), mode) == 0 ? 0 : errno;
}

// Drops the reader, which counts on a recording that does not change and may hold blocks read
// before this write. The writer is dereferenced unchecked, so callers test IsWritable first.
ps::Writer& BeginWrite(SPsFile& file) {
  file.state->reader.reset();
  return *file.state->writer;
}

}  // namespace

PsWriteRoom::PsWriteRoom() : batch(std::make_unique<ps::Batch>()) {}
// A room that was moved from has no batch left, and the write calls answer it with kInvalid.
PsWriteRoom::PsWriteRoom(PsWriteRoom&& other) noexcept = default;
PsWriteRoom& PsWriteRoom::operator=(PsWriteRoom&& other) noexcept = default;
PsWriteRoom::~PsWriteRoom() = default;

PsResult PsFileCreate(SPsFile& file, const std::string& path, const SPsProgramInfo& program,
                      std::span<const SPsStreamDesc> streams, std::int32_t expected_size) {
  PsFileClose(file);
  if (!CanDescribe(program, streams)) return PsResult::kInvalid;
  auto data = FileDescriptor::Open(path, kReplace);
  if (!data) return PsResult::kOpenFailed;
  auto index = FileDescriptor::Open(IndexPathOf(path), kReplace);
  return Start(file, std::move(data), std::move(index), program, streams, expected_size);
}

PsResult PsFileCreateNew(SPsFile& file, const std::string& path, const SPsProgramInfo& program,
                         std::span<const SPsStreamDesc> streams) {
  PsFileClose(file);
  if (!CanDescribe(program, streams)) return PsResult::kInvalid;
  // O_EXCL makes the open fail where the path exists, so the removal below can only hit a data
  // file that this call created.
  auto data = FileDescriptor::Open(path, O_RDWR | O_CREAT | O_EXCL);
  if (!data) return PsResult::kOpenFailed;
  // An index that is there already has lost its data file.
  auto index = FileDescriptor::Open(IndexPathOf(path), kReplace);
  // Noted before the move below empties `index`.
  const bool has_index = static_cast<bool>(index);
  const PsResult result = Start(file, std::move(data), std::move(index), program, streams, 0);
  if (result == PsResult::kOk) return result;
  if (has_index) RemoveKeepingErrno(IndexPathOf(path));
  RemoveKeepingErrno(path);
  return result;
}

// The recording starts at the current offset of `data`, but at the very beginning of `index`.
// After a failure neither file is removed.
PsResult PsFileCreateFromHandles(SPsFile& file, FileDescriptor data, FileDescriptor index,
                                 const SPsProgramInfo& program,
                                 std::span<const SPsStreamDesc> streams) {
  PsFileClose(file);
  return Start(file, std::move(data), std::move(index), program, streams, 0);
}

int PsFileChmodData(const SPsFile& file, mode_t mode) {
  return file.IsOpen() ? Chmod(file.state->recording.data, mode) : EBADF;
}

int PsFileChmodIndex(const SPsFile& file, mode_t mode) {
  return file.IsOpen() ? Chmod(file.state->recording.index, mode) : EBADF;
}

// Stops at the first frame that cannot be written and reports how many came before it: with the
// third of five frames malformed, the answer is 2 and kInvalid, and those two stay in the
// recording.
SPsRunResult PsFileWriteFrames(SPsFile& file, std::span<const SPsFrameInfo> frames,
                               PsWriteRoom& room) {
  if (!file.IsWritable() || !room.batch) return {0, PsResult::kInvalid};
  return BeginWrite(file).WriteFrames(frames, *room.batch);
}

PsResult PsFileWriteFrame(SPsFile& file, const SPsFrameInfo& frame, PsWriteRoom& room) {
  return PsFileWriteFrames(file, {&frame, 1}, room).result;
}

PsResult PsFileWritePacket(SPsFile& file, std::span<const std::uint8_t> packet, PsWriteRoom& room) {
  if (!file.IsWritable() || !room.batch) return PsResult::kInvalid;
  return BeginWrite(file).WritePacket(packet, *room.batch);
}

}  // namespace brask::tovak
