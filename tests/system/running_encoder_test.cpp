// A host that restarts the module while its cameras stream names their encoders running from the
// first configuration on.

#include "support/device_xml.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace xml;
using standin::Camera;
using standin::Frame;
using standin::SearchType;
using testing::Contains;
using testing::Not;

const std::vector<Camera> kCameras{{.device = 1}, {.device = 1, .input = 1}};

std::string Cameras(int count) {
  std::string inputs;
  std::string channels;
  for (int n = 0; n < count; ++n) {
    inputs += Input(n);
    channels += Channel(n);
  }
  return Configuration(inputs, Encoder(0, channels, /*running=*/true));
}

class RunningEncoder : public SystemTest {
 protected:
  // A group of two frames a second from each camera. The last group is not expected back.
  void Film(int seconds) {
    for (int n = 0; n < 2 * seconds; ++n) {
      for (const Camera& camera : kCameras) {
        const auto kind = static_cast<std::uint8_t>(n % 2 == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P);
        sent.push_back(camera.MakeFrame(NowMs(), kind, 700));
        host->SendFrame(sent.back());
      }
      Advance(500ms);
    }
  }

  std::vector<Frame> Played(const Camera& camera) {
    const std::int64_t start = EpochSeconds(kTestEpoch);
    auto frames = host->Search(SearchXml(SearchType::kVideo, kCameras, start, start + 60)).frames;
    std::erase_if(frames, [&](const Frame& frame) { return frame.provider != camera.Provider(); });
    return frames;
  }

  std::vector<Frame> Sent(const Camera& camera, std::int64_t before_ms) const {
    std::vector<Frame> frames = sent;
    std::erase_if(frames, [&](const Frame& frame) {
      return frame.provider != camera.Provider() || frame.time_ms >= before_ms;
    });
    return frames;
  }

  std::vector<Frame> sent;
};

TEST_F(RunningEncoder, IsRecordedFromTheFirstConfigurationAndLaterOnesKeepItsInputs) {
  Start();
  host->Configure(Cameras(1));
  Film(10);
  EXPECT_THAT(TakeLog(), Not(Contains(testing::HasSubstr("invalid input"))));

  // The stream exists now, so its inputs and its recording stay as they are: the channel that it
  // gains has no input, and the first camera goes on in the same recording.
  host->Configure(Cameras(2));
  Film(10);
  const std::int64_t end_ms = NowMs() - 1000;
  EXPECT_THAT(TakeLog(), Contains("50 ID 00030000 device 1 encoder 0 channel 1 invalid input -1"));
  EXPECT_TRUE(Played(kCameras[0]) == Sent(kCameras[0], end_ms));
  EXPECT_TRUE(Played(kCameras[1]).empty());
  EXPECT_EQ(FilesBelow(drive, ".ps").size(), 1U);
}

}  // namespace
}  // namespace brask::tovak
