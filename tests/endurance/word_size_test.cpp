// What the i386 build must do just as the x86-64 build does. Both run these tests.

#include <fcntl.h>

#include "base/file_descriptor.h"
#include "endurance/endurance_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using standin::Camera;

class WordSize : public EnduranceTest {
 protected:
  // The samples hold a closed and an unfinished recording of each of two streams.
  static constexpr auto kSampleTime = 8min;

  WordSize()
      : EnduranceTest({.cameras = {{.device = 1},
                                   {.device = 1, .input = 1},
                                   {.device = 1, .input = 2, .retention_days = 7}},
                       .interval = 20s,
                       .group_size = 3,
                       .largest_frame = 128}) {}

  // Has `camera` write until `path` is that long, and gives the memory for it back on the way.
  void Inflate(const std::string& path, const Camera& camera, std::uintmax_t size) {
    const auto file = FileDescriptor::Open(path, O_WRONLY);
    // Measured anew on each call, so the holes begin after all that was recorded before and those
    // frames stay readable.
    const std::int64_t start = file.Size().value();
    for (std::int64_t end = start; std::cmp_less(end, size);) {
      for (int n = 0; n < 4; ++n) host->LendFrame({camera.Provider(), NowMs()}, filler_);
      host->Sync();
      // The file must grow in every round, or the loop would not end. A failure leaves only this
      // function, not the test.
      ASSERT_LT(std::exchange(end, file.Size().value()), file.Size().value());
      // The hole frees the blocks but keeps the length, so later writes still land at high
      // offsets. Linux accepts PUNCH_HOLE only together with KEEP_SIZE.
      ASSERT_EQ(
          ::fallocate(file.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, end - start),
          0);
    }
  }

 private:
  const standin::Bytes filler_ = standin::Bytes(4'000'000);
};

TEST_F(WordSize, PlaysWhatTheX86_64BuildWrote) {
  fs::create_directories(drive);
  fs::copy(TOVAK_SAMPLE_DRIVE, drive, fs::copy_options::recursive);
  footage.AssumeWritten(kTestEpoch, kTestEpoch + kSampleTime - footage.plan.GroupTime());
  machine.clock.Advance(kSampleTime);
  Start();
  // A frame every 20 s makes 24 per camera in 8 minutes. Less the last group of 3 that is 21, and
  // 63 for three cameras.
  EXPECT_EQ(VerifyAll(), 63U);
}

TEST_F(WordSize, WritesTheSameBytesAsTheX86_64Build) {
  StartRecorder();
  Record(kSampleTime);
  EXPECT_EQ(VerifyAll(), 63U);

  // The recorder is not stopped first, since the sample holds unfinished recordings too. Only what
  // lies outside this directory is compared.
  fs::remove_all(drive + "tovak");
  EXPECT_EQ(FilesBelow(drive), FilesBelow(TOVAK_SAMPLE_DRIVE));
  for (const std::string& name : FilesBelow(drive)) {
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the
    // name is enough.
    EXPECT_TRUE(ReadFile(drive + name) == ReadFile(TOVAK_SAMPLE_DRIVE + name)) << name;
  }
  if (!HasFailure()) return;
  // Reached only after a failure. The old copy goes first, so that no file of an earlier run is
  // mixed in.
  fs::remove_all(TOVAK_OWN_SAMPLE_DRIVE);
  fs::copy(drive, TOVAK_OWN_SAMPLE_DRIVE, fs::copy_options::recursive);
  std::puts("What this build wrote is in " TOVAK_OWN_SAMPLE_DRIVE);
}

TEST_F(WordSize, ADataFileIsAppendedToAndPlayedBeyond2And4GiB) {
  const Camera filler{.device = 1, .input = 3};
  // A copy, so the plan itself does not learn of the filler camera. The 27 below fits the three
  // planned ones: 12 frames each in four minutes, less a group of 3.
  auto cameras = footage.plan.cameras;
  cameras.push_back(filler);
  StartRecorder();
  host->Configure(standin::ConfigurationXml(cameras));
  Record(2min);

  const std::string path = drive + "2025/06/02/10/0100-00030180.ps";
  // 2 GiB is one past the largest signed 32-bit offset, and 4 GiB one past the largest unsigned
  // one.
  for (const std::uintmax_t size : {2ULL << 30, 4ULL << 30}) {
    Inflate(path, filler, size);
    // Taken after the inflating, so that the growth checked below comes from Record alone.
    const std::uintmax_t inflated = fs::file_size(path);
    Record(1min);
    EXPECT_GT(fs::file_size(path), inflated);
  }
  EXPECT_EQ(VerifyAll(), 27U) << "while it is written";

  StopRecorder();
  Start();
  EXPECT_EQ(VerifyAll(), 27U) << "once it is closed";
}

}  // namespace
}  // namespace brask::tovak
