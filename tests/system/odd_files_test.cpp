// What a search makes of files in the record tree that are not what their names promise.

#include "container/ps_types.h"
#include "support/fifo.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using standin::Camera;
using standin::Frame;
using standin::SearchType;
using testing::IsSupersetOf;

const std::vector<Camera> kCameras{{.device = 1}};
const std::string kHour = "2025/06/02/10/";

class OddFiles : public SystemTest {
 protected:
  // A frame every 10 s, in groups of two, for a quarter of an hour: three recordings. The frame
  // that ends the last group is not expected back.
  void Film() {
    Start();
    host->Configure(ConfigurationXml(kCameras));
    for (int n = 0; n <= 90; ++n) {
      const auto kind = static_cast<std::uint8_t>(n % 2 == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P);
      sent.push_back(kCameras[0].MakeFrame(NowMs(), kind, 500 + n));
      host->SendFrame(sent.back());
      Advance(10s);
    }
    sent.pop_back();
    Stop();
    for (const std::string& name : FilesBelow(drive, ".ps")) recordings.push_back(drive + name);
    ASSERT_EQ(recordings.size(), 3U);
  }

  // A name for a recording that does not exist, opened at MMSS of the hour that was filmed.
  std::string Unused(const char* opened) const { return drive + kHour + opened + "-00030180.ps"; }

  // Fails instead of hanging should the search wait on one of `fifos`.
  std::vector<Frame> Play(std::span<const fs::path> fifos = {}) {
    const std::int64_t start = EpochSeconds(kTestEpoch);
    standin::SearchAnswer answer;
    EXPECT_TRUE(EndsInTime(
        [&] { answer = host->Search(SearchXml(SearchType::kVideo, kCameras, start, start + 900)); },
        fifos));
    EXPECT_TRUE(answer.completed);
    return answer.frames;
  }

  std::vector<Frame> sent;
  std::vector<std::string> recordings;
};

TEST_F(OddFiles, NoFifoOrDeviceHoldsASearchOrHidesTheOtherRecordings) {
  Film();
  const fs::path pipe = scratch / "pipe";
  MakeFifo(pipe);
  fs::create_symlink(pipe, Unused("0130"));
  fs::create_symlink("/dev/zero", Unused("0230"));
  fs::copy_file(recordings[0], Unused("0330"));
  MakeFifo(IndexPathOf(Unused("0330")));

  Start();
  const fs::path fifos[] = {pipe, IndexPathOf(Unused("0330"))};
  EXPECT_TRUE(Play(fifos) == sent);
  EXPECT_THAT(TakeLog(), IsSupersetOf({"50 ps file open " + Unused("0130") + " error -2",
                                       "50 ps file open " + Unused("0230") + " error -2",
                                       "50 ps file open " + Unused("0330") + " error -2"}));
}

// As after a power cut: the data files are whole, their indexes lost all or part of their header.
TEST_F(OddFiles, AnIndexTornWithinItsHeaderHidesNoFrameAndStaysAsItIs) {
  Film();
  std::vector<std::string> indexes;
  for (const std::string& recording : recordings) indexes.push_back(IndexPathOf(recording));
  fs::resize_file(indexes[0], 0);
  fs::resize_file(indexes[1], 40);
  std::string header = ReadFile(indexes[2]);
  std::fill_n(header.begin(), 64, '\0');
  WriteFile(indexes[2], header);
  const auto contents = [&] {
    std::vector<std::string> files;
    for (const std::string& index : indexes) files.push_back(ReadFile(index));
    return files;
  };
  const auto torn = contents();

  // Once their hour is past, the clean-up looks at them too.
  machine.clock.SetWall(kTestEpoch + 2h);
  Start();
  EXPECT_TRUE(Play() == sent);
  Sweep();
  EXPECT_TRUE(Play() == sent);
  EXPECT_EQ(contents(), torn);
  EXPECT_EQ(FilesBelow(drive, ".ps").size(), 3U);
}

}  // namespace
}  // namespace brask::tovak
