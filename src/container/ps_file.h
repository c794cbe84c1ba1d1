#pragma once

// A recording is a data file and its index, whose path is the data path followed by "i".
// docs/recording-format.md describes both. Nothing here logs: failures show in results only.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/file_descriptor.h"
#include "base/time.h"
#include "container/ps_types.h"

namespace brask::tovak {

namespace ps {
struct OpenRecording;
class Batch;
}  // namespace ps

// One recording: closed, open for writing or open for reading. One thread uses it at a time, but
// other contexts may read a recording while it is written. Destruction closes it.
struct SPsFile {
  SPsFile();
  SPsFile(SPsFile&& other) noexcept;
  SPsFile& operator=(SPsFile&& other) noexcept;
  ~SPsFile();

  [[nodiscard]] bool IsOpen() const { return state != nullptr; }
  [[nodiscard]] bool IsWritable() const;
  [[nodiscard]] bool HasIndex() const;
  // While writing, the clips so far, open ones included; else those that PsFileReadClip has.
  [[nodiscard]] std::size_t ClipCount() const;
  // 0 when there is no index, or one without clip records.
  [[nodiscard]] std::uint32_t ClipRecordSize() const;

  std::unique_ptr<ps::OpenRecording> state;  // for the operations below only
};

// Where a write lays out its packets and their index records on their way to the disk. At about
// 130 KB it is too large for a thread's stack and too costly to make for each write, so whoever
// writes keeps one and lends it to every write; one write uses it at a time. It holds nothing
// between writes, so one serves any number of recordings.
struct PsWriteRoom {
  PsWriteRoom();
  PsWriteRoom(PsWriteRoom&& other) noexcept;
  PsWriteRoom& operator=(PsWriteRoom&& other) noexcept;
  ~PsWriteRoom();

  std::unique_ptr<ps::Batch> batch;  // for the operations below only
};

// Completes the index of a recording that was written. Should that fail, readers recover it.
void PsFileClose(SPsFile& file);

// A closed context holds nothing, so these are PsFileClose under other names. Neither is required.
inline void PsFileInit(SPsFile& file) { PsFileClose(file); }
inline void PsFileFree(SPsFile& file) { PsFileClose(file); }

// Writing. Creating closes the context first, and leaves it closed when it fails. `streams` must
// have kPsStreamCount entries.

// Replaces existing files. An `expected_size` other than 0 is allocated in advance.
[[nodiscard]] PsResult PsFileCreate(SPsFile& file, const std::string& path,
                                    const SPsProgramInfo& program,
                                    std::span<const SPsStreamDesc> streams,
                                    std::int32_t expected_size = 0);

// Never replaces a recording: when anything exists at `path`, the result is kOpenFailed and errno
// is EEXIST (ENOENT tells of a missing directory). A failure leaves no new file behind.
[[nodiscard]] PsResult PsFileCreateNew(SPsFile& file, const std::string& path,
                                       const SPsProgramInfo& program,
                                       std::span<const SPsStreamDesc> streams);

// The recording begins at the position of `data`.
[[nodiscard]] PsResult PsFileCreateFromHandles(SPsFile& file, FileDescriptor data,
                                               FileDescriptor index, const SPsProgramInfo& program,
                                               std::span<const SPsStreamDesc> streams);

// Both answer 0 or the errno value.
[[nodiscard]] int PsFileChmodData(const SPsFile& file, mode_t mode);
[[nodiscard]] int PsFileChmodIndex(const SPsFile& file, mode_t mode);

// Appends frames of any streams, up to the first that is refused or cannot be written; the context
// stays open either way. Nothing is left buffered: a frame that counts as written can be read at
// once, and survives the death of the process. A long run is much cheaper than its single frames.
[[nodiscard]] SPsRunResult PsFileWriteFrames(SPsFile& file, std::span<const SPsFrameInfo> frames,
                                             PsWriteRoom& room);
[[nodiscard]] PsResult PsFileWriteFrame(SPsFile& file, const SPsFrameInfo& frame,
                                        PsWriteRoom& room);

// Appends a packet that has its final header and its padding.
[[nodiscard]] PsResult PsFileWritePacket(SPsFile& file, std::span<const std::uint8_t> packet,
                                         PsWriteRoom& room);

// Reading. Opening closes the context first, and leaves it closed when it fails. An unfinished or
// missing index is rebuilt in memory, and so is one torn within its header while the data file
// holds packets. Frames that a writer adds after the opening are not seen. Neither file may be
// anything but a regular file: a FIFO or a device is refused with kOpenFailed, and never waited on.

[[nodiscard]] PsResult PsFileOpen(SPsFile& file, const std::string& path);

// For a recording that begins at `data_offset`. An `index_offset` other than 0 says that the index
// lies there, in the data file itself.
[[nodiscard]] PsResult PsFileOpenAt(SPsFile& file, const std::string& path,
                                    std::int64_t data_offset, std::int64_t index_offset);

// `index` may be a closed descriptor.
[[nodiscard]] PsResult PsFileOpenFromHandles(SPsFile& file, FileDescriptor data,
                                             FileDescriptor index, std::int64_t data_offset,
                                             std::int64_t index_offset);

// For a reader whose data file may have been replaced by another copy: reads its packets from
// `path` from now on, and keeps its index and its position. A failure changes nothing.
[[nodiscard]] PsResult PsFileReopenData(SPsFile& file, const std::string& path);

// The queries serve a context that is open for writing too. No value stands for kInvalid.
[[nodiscard]] std::optional<SPsProgramInfo> PsFileGetProgramInfo(const SPsFile& file);
[[nodiscard]] std::optional<SPsStreamDesc> PsFileGetStreamInfo(const SPsFile& file,
                                                               std::uint16_t stream);

// These two also take kPsWholeRecording. No count exceeds the records that the index holds.
[[nodiscard]] std::optional<SPsTimeRange> PsFileGetTimeRange(const SPsFile& file,
                                                             std::uint16_t stream);
[[nodiscard]] std::uint32_t PsFileGetFrameCount(const SPsFile& file, std::uint16_t stream);

// Both files together, with the finished clips that a writer has yet to store.
[[nodiscard]] std::int64_t PsFileGetTotalSize(const SPsFile& file);

[[nodiscard]] PsResult PsFileReadClip(SPsFile& file, std::uint32_t number, SPsClipInfo& clip);

// Reads frame `frame.ordinal` of `frame.stream`, which may be kPsWholeRecording. A packet buffer
// that is too small gives kInvalid, a data file that is too short kReadFailed. The packet's bytes
// are not judged: a hole in a sparse file reads as zeros.
[[nodiscard]] PsResult PsFileReadFrame(SPsFile& file, SPsFrameInfo& frame);

// A set is 1 to 32 stream indexes. Its frames are numbered from 0 in write order.
using PsStreamSet = std::span<const std::uint16_t>;

[[nodiscard]] std::uint32_t PsFileCountFrames(const SPsFile& file, PsStreamSet set);

// Reads frame `frame.ordinal` of the set, and replaces that ordinal with the frame's own within its
// stream. The cost is the distance from the frame read last, so describing a frame and then
// reading it costs no more than reading it.
[[nodiscard]] PsResult PsFileReadFrameOfSet(SPsFile& file, SPsFrameInfo& frame, PsStreamSet set);

// A fixed set of blocks for readers ahead, made at the first take and kept from then on. Memory
// that a process takes afresh comes from the kernel a cleared page at a time, which cost each
// playback of 32 cameras some 2%; and a set that neither grows nor shrinks keeps the memory that
// searches leave behind the same from one to the next. Any number of threads may use it at once.
class PsReadAheadBlocks {
 public:
  static constexpr std::size_t kCount = 32;

  // A block of the read-ahead's size, or an empty vector while all of them are lent.
  [[nodiscard]] std::vector<std::uint8_t> Take();
  // Takes back a block that Take lent, as it was lent.
  void Give(std::vector<std::uint8_t> block);

 private:
  std::mutex mutex_;
  bool made_ = false;
  std::vector<std::vector<std::uint8_t>> idle_;
};

// Reads the packets of one data file a block at a time while each begins among the bytes read last
// or soon after them, so that packets played in order cost one read for several. A packet farther
// on is read alone, so that sampled frames copy little more than their own bytes.
class PsReadAhead {
 public:
  static constexpr std::size_t kBlockSize = 128 * 1024;

  // Its block comes from `blocks`, when that is given and has one to lend, and goes back there
  // before a packet larger than a block, and at the end. Otherwise it reads through its own.
  explicit PsReadAhead(PsReadAheadBlocks* blocks = nullptr) : blocks_(blocks) {}
  PsReadAhead(const PsReadAhead&) = delete;
  PsReadAhead& operator=(const PsReadAhead&) = delete;
  ~PsReadAhead();

  // The `size` bytes at `offset`, or those of them that the file holds before it ends or fails.
  // They last until the next read.
  [[nodiscard]] std::span<const std::uint8_t> Read(const FileDescriptor& data, std::int64_t offset,
                                                   std::size_t size);
  // Forgets what was read, as when the data file has been replaced.
  void Clear() { held_ = 0; }
  // Where the bytes that a read answers lie. Not null once a packet has been read.
  [[nodiscard]] const std::uint8_t* Bytes() const { return bytes_.data(); }

 private:
  // Room for at least `size` bytes; what was held is lost.
  void MakeRoom(std::size_t size);
  void ReturnBlock();

  PsReadAheadBlocks* const blocks_;
  bool lent_ = false;  // bytes_ is a block of blocks_
  std::vector<std::uint8_t> bytes_;
  std::int64_t start_ = 0;  // in the data file, of bytes_[0]
  std::size_t held_ = 0;
};

// Reads the packet of `frame`, which a read without a packet buffer has just described, as reading
// that frame again would, but without looking for it again. The packet is read through `ahead`,
// and `frame.packet` points into it: the frame needs no packet buffer.
[[nodiscard]] PsResult PsFileReadDescribedPacket(SPsFile& file, SPsFrameInfo& frame,
                                                 PsReadAhead& ahead);

// The ordinal within `set` at which reading by set stands.
[[nodiscard]] std::uint32_t PsFileGetSetPosition(const SPsFile& file, PsStreamSet set);

// The ordinal, in the whole recording, of the last I-frame up to the first frame at or after
// `utc_seconds`: 0 for a time before the recording, the frame count for one after it.
[[nodiscard]] std::uint32_t PsFileFindKeyFrame(SPsFile& file, std::int64_t utc_seconds);

// kOk when that packet of the whole recording begins with the start code, else kReadFailed.
[[nodiscard]] PsResult PsFileCheckFrame(SPsFile& file, std::uint32_t ordinal);

// Sets the fields from `year` to `millisecond`, cheaply enough for every frame.
void PsFileSetFrameTime(SPsFrameInfo& frame, WallTime time);

// Seconds since 1970; -1 for a date that does not exist.
[[nodiscard]] std::int64_t PsFileFrameTime(const SPsFrameInfo& frame);
[[nodiscard]] std::int64_t PsFileFrameTimeScaled(const SPsFrameInfo& frame,
                                                 std::int64_t units_per_second);

}  // namespace brask::tovak
