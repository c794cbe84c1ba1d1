// What is left of a recording when writes fail.

#include <sys/uio.h>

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

extern "C" ssize_t __wrap_pwritev64(int file, const iovec* pieces, int count, off_t offset) {
  if (!disk) return __real_pwritev64(file, pieces, count, offset);
  std::string bytes;
  for (const iovec& piece : std::span(pieces, count)) {
    bytes.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
  }
  return __wrap_pwrite64(file, bytes.data(), bytes.size(), offset);
}

namespace brask::tovak {
namespace {

ssize_t Fail(int error) {
  errno = error;
  return -1;
}

class FailingDisk : public RecordingTest {
 protected:
  ~FailingDisk() override { disk = nullptr; }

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

  // Writes `shots_` in runs, of which the first `may_fail` failures do not end it. Then closes.
  std::size_t RecordInRuns(int may_fail) {
    std::size_t written = 0;
    while (written < shots_.size() && may_fail >= 0) {
      const auto run =
          std::span(shots_).subspan(written, std::min<size_t>(6, shots_.size() - written));
      const SPsRunResult result = Write(run);
      EXPECT_EQ(result.result, result.written == run.size() ? kOk : kWriteFailed);
      written += result.written;
      may_fail -= result.result != kOk;
    }
    PsFileClose(writer_);
    disk = nullptr;
    return written;
  }

  std::string BothFiles() { return ReadFile(path_) + ReadFile(index_path_); }

  const std::vector<Shot> shots_ = Footage(24);
  bool failed_ = true;
};

// A disk that never recovers leaves what a process that was killed there would.
TEST_F(FailingDisk, LeavesExactlyTheFramesThatWereReportedWritten) {
  for (const int failures : {1, 1000}) {
    for (const std::size_t eighths : {0, 1, 4, 7}) {
      failed_ = true;
      for (int n = 0; failed_; ++n) {
        SCOPED_TRACE(Format("write %d, %zu/8 of it, %d failures", n, eighths, failures));
        ASSERT_EQ(Create(), kOk);
        FailAt(n, eighths, failures);
        const auto written = std::span(shots_).first(RecordInRuns(0));
        ASSERT_EQ(Open(), kOk);
        ASSERT_NO_FATAL_FAILURE(ExpectFrames(written));
        const auto clips = Clips();
        Record(written);
        ASSERT_EQ(Open(), kOk);
        ASSERT_EQ(clips, Clips());
      }
    }
  }
}

TEST_F(FailingDisk, LetsTheCallerGoOnWhereARunStopped) {
  Record(shots_);
  const std::string data = ReadFile(path_);
  for (int n = 0; failed_; ++n) {
    ASSERT_EQ(Create(), kOk);
    FailAt(n, 5, 1);
    ASSERT_EQ(RecordInRuns(1), shots_.size());
    ASSERT_EQ(ReadFile(path_), data) << n;
    ASSERT_EQ(Open(), kOk);
    ASSERT_NO_FATAL_FAILURE(ExpectFrames(shots_)) << n;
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
  Record(shots_);
  const std::string expected = BothFiles();
  disk = [calls = 0](std::size_t size) mutable -> ssize_t {
    return ++calls % 3 == 0 ? Fail(EINTR) : std::min<std::size_t>(size, 1 + calls % 50);
  };
  ASSERT_EQ(Create(), kOk);
  ASSERT_EQ(RecordInRuns(0), shots_.size());
  EXPECT_EQ(BothFiles(), expected);
}

}  // namespace
}  // namespace brask::tovak
