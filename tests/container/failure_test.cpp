// What is left of a recording when writes fail.

#include <sys/uio.h>

#include <filesystem>
#include <functional>

#include "container/recording_fixture.h"

namespace {

// Told the size of a write, answers how many of its bytes get through, or -1 with errno set.
std::function<ssize_t(std::size_t)> disk;

}  // namespace

extern "C" ssize_t __real_pwrite64(int file, const void* data, size_t size, off_t offset);
extern "C" ssize_t __real_pwritev64(int file, const iovec* pieces, int count, off_t offset);

extern "C" ssize_t __wrap_pwrite64(int file, const void* data, size_t size, off_t offset) {
  const ssize_t allowed = disk ? disk(size) : size;
  return allowed < 0 ? -1 : __real_pwrite64(file, data, allowed, offset);
}

// Gathers only the bytes that get through: a disk that takes a few at a time is asked often.
extern "C" ssize_t __wrap_pwritev64(int file, const iovec* pieces, int count, off_t offset) {
  if (!disk) return __real_pwritev64(file, pieces, count, offset);
  std::size_t size = 0;
  for (const iovec& piece : std::span(pieces, count)) size += piece.iov_len;
  const ssize_t allowed = disk(size);
  if (allowed < 0) return -1;
  std::string bytes;
  for (const iovec& piece : std::span(pieces, count)) {
    const std::size_t rest = static_cast<std::size_t>(allowed) - bytes.size();
    bytes.append(static_cast<const char*>(piece.iov_base), std::min(piece.iov_len, rest));
  }
  return __real_pwrite64(file, bytes.data(), bytes.size(), offset);
}

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;

ssize_t Fail(int error) {
  errno = error;
  return -1;
}

struct Row {
  const char* name;
  std::vector<Shot> shots;
  std::size_t run;             // frames handed over at a time
  std::int32_t expected_size;  // 0: nothing is allocated in advance
};

std::vector<Shot> WithBodies(std::vector<Shot> shots, auto size_of, std::size_t extra = 0) {
  for (std::size_t n = 0; n < shots.size(); ++n) {
    shots[n].payload.assign(size_of(n), static_cast<std::uint8_t>(n * 7));
    if (extra != 0) shots[n].extra.assign(extra, 0xF6);
  }
  return shots;
}

// The writer copies bodies of up to 2 KiB beside their framing, up to 64 KiB of them a write, and
// writes larger ones from the caller's buffer. The rows lie on both sides of each limit.
std::vector<Row> Rows() {
  // A run has 35 bodies that could be copied, 70 KiB of them.
  const auto at_copy_limit = [](std::size_t n) { return n % 8 == 7 ? 2049 : 2048; };
  // With the most extra data, 31 bytes of padding: the most framing that a packet can have.
  const auto most_framing = [](std::size_t) { return 2029; };
  // Its size has bit 21 set, which the index keeps apart from the others.
  const auto one_large = [](std::size_t n) { return n == 1 ? 2'200'000 : n * 37 % 200; };
  return {
      {"small bodies", Footage(24), 6, 0},
      {"bodies at the copy limit", WithBodies(Footage(80), at_copy_limit), 40, 0},
      // More frames than one write takes, so that the first holds all the framing it has room for.
      {"the most framing", WithBodies(Footage(300), most_framing, kPsMaxExtraSize), 300, 0},
      {"a large body", WithBodies(Footage(12), one_large), 6, 0},
      // One frame at a time: a record cut short in its last fields, which are zero in many.
      {"a large body, space allocated", WithBodies(Footage(5), one_large), 1, 3'000'000},
  };
}

class FailingDisk : public RecordingTest {
 protected:
  FailingDisk() { buffer_.resize(4 << 20); }
  ~FailingDisk() override { disk = nullptr; }

  void Start(const Row& row) {
    expected_size_ = row.expected_size;
    ASSERT_EQ(Create(), kOk);
    if (row.expected_size != 0) {
      ASSERT_EQ(fs::file_size(index_path_), 4096U);
    }
  }

  // Write number `n` gets `eighths` of its bytes through, and then `failures` writes fail.
  void FailAt(int n, std::size_t eighths, int failures) {
    failed_ = false;
    disk = [=, this](std::size_t size) mutable -> ssize_t {
      if (n-- > 0 || failures == 0) return size;
      if (n == -1 && size * eighths >= 8) return size * eighths / 8;
      --failures;
      failed_ = true;
      return Fail(ENOSPC);
    };
  }

  // Writes the row's frames in runs, of which the first `may_fail` failures do not end it.
  std::size_t WriteInRuns(const Row& row, int may_fail) {
    std::size_t written = 0;
    while (written < row.shots.size() && may_fail >= 0) {
      const auto run =
          std::span(row.shots).subspan(written, std::min(row.run, row.shots.size() - written));
      const SPsRunResult result = Write(run);
      EXPECT_EQ(result.result, result.written == run.size() ? kOk : kWriteFailed);
      written += result.written;
      may_fail -= result.result != kOk;
    }
    return written;
  }

  void Close() {
    PsFileClose(writer_);
    disk = nullptr;
  }

  std::string BothFiles() { return ReadFile(path_) + ReadFile(index_path_); }

  bool failed_ = true;
};

// A disk that never recovers leaves what a process that was killed there would.
TEST_F(FailingDisk, LeavesExactlyTheFramesThatWereReportedWritten) {
  for (const Row& row : Rows()) {
    for (const int failures : {1, 1000}) {
      for (const std::size_t eighths : {0, 1, 4, 7}) {
        failed_ = true;
        for (int n = 0; failed_; ++n) {
          SCOPED_TRACE(
              Format("%s: write %d, %zu/8 of it, %d failures", row.name, n, eighths, failures));
          ASSERT_NO_FATAL_FAILURE(Start(row));
          FailAt(n, eighths, failures);
          const auto written = std::span(row.shots).first(WriteInRuns(row, 0));
          ASSERT_EQ(Open(), kOk);
          ASSERT_NO_FATAL_FAILURE(ExpectFrames(written)) << "before the close";
          Close();
          ASSERT_EQ(Open(), kOk);
          ASSERT_NO_FATAL_FAILURE(ExpectFrames(written));
          const auto clips = Clips();
          // No torn record is left, nor any of the space given in advance.
          EXPECT_LE(fs::file_size(index_path_),
                    kFirstRecord + 32 * written.size() + 16 * clips.size());
          Record(written);
          ASSERT_EQ(Open(), kOk);
          ASSERT_EQ(clips, Clips());
        }
      }
    }
  }
}

TEST_F(FailingDisk, LetsTheCallerGoOnWhereARunStopped) {
  for (const Row& row : Rows()) {
    expected_size_ = row.expected_size;
    Record(row.shots);
    const std::string data = ReadFile(path_);
    failed_ = true;
    for (int n = 0; failed_; ++n) {
      SCOPED_TRACE(Format("%s: write %d", row.name, n));
      ASSERT_NO_FATAL_FAILURE(Start(row));
      FailAt(n, 5, 1);
      ASSERT_EQ(WriteInRuns(row, 1), row.shots.size());
      Close();
      ASSERT_EQ(ReadFile(path_), data);
      ASSERT_EQ(Open(), kOk);
      ASSERT_NO_FATAL_FAILURE(ExpectFrames(row.shots));
    }
  }
}

TEST_F(FailingDisk, LeavesNothingOfANewRecordingThatCannotBeStarted) {
  for (const int n : {0, 1}) {
    FailAt(n, 4, 1);
    EXPECT_EQ(PsFileCreateNew(writer_, path_, program_, streams_), kWriteFailed);
    EXPECT_FALSE(writer_.IsOpen());
    EXPECT_THAT(FilesBelow(directory_.Path()), testing::IsEmpty());
  }
}

TEST_F(FailingDisk, MakesNoDifferenceWhenItOnlyInterruptsAndShortens) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    expected_size_ = row.expected_size;
    Record(row.shots);
    const std::string expected = BothFiles();
    disk = [calls = 0](std::size_t size) mutable -> ssize_t {
      return ++calls % 3 == 0 ? Fail(EINTR) : std::min<std::size_t>(size, 1 + calls % 50);
    };
    ASSERT_NO_FATAL_FAILURE(Start(row));
    ASSERT_EQ(WriteInRuns(row, 0), row.shots.size());
    Close();
    EXPECT_EQ(BothFiles(), expected);
  }
}

}  // namespace
}  // namespace brask::tovak
