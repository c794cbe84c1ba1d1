// What goes in through Write comes back through Read.

#include <atomic>
#include <future>

#include "base/text.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono;
using standin::Camera;
using standin::Frame;
using standin::SearchType;
using testing::HasSubstr;
using Frames = std::vector<Frame>;

// Two of them share a recording.
const std::vector<Camera> kCameras{{.device = 1}, {.device = 1, .input = 1}, {.device = 2}};

// Takes its own copy of the frames and keeps their order, so results can be compared directly.
Frames Of(const Camera& camera, Frames frames) {
  std::erase_if(frames, [&](const Frame& frame) { return frame.provider != camera.Provider(); });
  return frames;
}

class RoundTrip : public SystemTest {
 protected:
  // The clock is set first, so the module never runs at another time. Frames sent earlier stay in
  // sent, and ExpectPlayback picks out those of its period.
  void StartAt(WallSeconds time) {
    machine.clock.SetWall(time);
    Start();
    host->Configure(ConfigurationXml(kCameras));
  }

  // One frame a camera and step, in groups of two. A group is written when the next begins.
  void Film(int steps, milliseconds step) {
    for (int count = 0; count < steps; ++count) {
      // The count runs on from one call to the next, and so do the groups: after Film(5, 1s) ends
      // on an I-frame, the next call begins with the P-frame that belongs to it.
      const std::uint8_t kind = filmed_++ % 2 == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P;
      for (const Camera& camera : kCameras) {
        sent.push_back(camera.MakeFrame(NowMs(), kind, 100 + filmed_ % 50));
        host->SendFrame(sent.back());
      }
      Advance(step);
    }
  }

  standin::SearchAnswer Search(SearchType type, WallSeconds start, WallSeconds end) {
    return host->Search(SearchXml(type, kCameras, EpochSeconds(start), EpochSeconds(end)));
  }

  // The period begins and ends with a group. The second camera of a recording may start with the
  // group before, its latest when the first camera reached the period.
  void ExpectPlayback(WallSeconds start, WallSeconds end) {
    // The start is inclusive and the end exclusive. A frame at the very end belongs to the next
    // group.
    Frames expected = sent;
    std::erase_if(expected, [&](const Frame& frame) {
      return frame.time_ms < EpochSeconds(start) * 1000 ||
             frame.time_ms >= EpochSeconds(end) * 1000;
    });
    // Without an expected frame the comparison would prove nothing, and expected[0] below would
    // not exist.
    ASSERT_FALSE(expected.empty());
    const auto answer = Search(SearchType::kVideo, start, end);
    EXPECT_TRUE(answer.completed);
    for (const Camera& camera : kCameras) {
      Frames played = Of(camera, answer.frames);
      // Only a whole early group is forgiven: if its second frame precedes the period, both go. A
      // single early frame stays and fails the comparison.
      if (camera.input == 1 && played.size() > 2 && played[1].time_ms < expected[0].time_ms) {
        played.erase(played.begin(), played.begin() + 2);
      }
      EXPECT_TRUE(played == Of(camera, expected))
          << played.size() << " frames of " << Of(camera, expected).size() << " from "
          << EpochSeconds(start) << " of camera " << camera.Provider();
    }
  }

  Frames sent;

 private:
  int filmed_ = 0;
};

TEST_F(RoundTrip, AcrossRollOversMidnightAndBothChangesOfTheClocks) {
  SetTimeZone(kCentralEurope);
  // Central Europe changes its clocks at 01:00 UTC, hence the hour added to the dates in March and
  // October.
  const WallSeconds moments[] = {sys_days{2025y / March / 30} + 1h,
                                 sys_days{2025y / July / 1} - 2h,  // local midnight
                                 sys_days{2025y / August / 1},     // midnight in the files
                                 sys_days{2025y / October / 26} + 1h};
  for (const WallSeconds moment : moments) {
    StartAt(moment - 70min);
    // The frames run from 70 minutes before the moment to 71 after it. The I-frame at 70 completes
    // the group of minutes 68 and 69, so the first period below is fully written. The periods lie
    // at even distances from the start, where groups begin.
    Film(142, 1min);
    ExpectPlayback(moment - 70min, moment + 70min);
    ExpectPlayback(moment - 40min, moment - 20min);
    ExpectPlayback(moment - 2min, moment + 2min);
    ExpectPlayback(moment + 20min, moment + 40min);
    Stop();
  }
}

TEST_F(RoundTrip, FromAFileThatIsStillBeingWritten) {
  StartAt(kTestEpoch);
  // Frames fall on seconds 0 to 4. The I-frame at 4 has the groups 0-1 and 2-3 written and is
  // itself still pending, so playback is expected up to second 4 only.
  Film(5, 1s);
  ExpectPlayback(kTestEpoch, kTestEpoch + 4s);
  // Adds the P-frame at 5 and the I-frame at 6, which gets the group 4-5 written. That is why the
  // summary ends at start + 5 and not at 6.
  Film(2, 1s);
  ExpectPlayback(kTestEpoch + 2s, kTestEpoch + 6s);
  const std::int64_t start = EpochSeconds(kTestEpoch);
  EXPECT_THAT(Search(SearchType::kSummary, kTestEpoch, kTestEpoch + 1h).result.value(),
              HasSubstr(R"(<Input Number="1"><Result Start=")" + std::to_string(start) +
                        R"(" End=")" + std::to_string(start + 5) + R"(" Count="0" Flags="0" />)"));
}

TEST_F(RoundTrip, AFrameKeepsItsFlagsAndExtraData) {
  StartAt(kTestEpoch);
  Frame frame = kCameras[2].MakeFrame(NowMs() + 123, TOVAK_FRAME_I, 300'000, TOVAK_FLAG_MOTION);
  frame.extra = {1, 2, 4, 255, 255, 254};
  host->SendFrame(frame);
  // This I-frame gets the group before it written. At 1000 ms it lies on the exclusive end of the
  // search and is not expected back.
  host->SendFrame(kCameras[2].MakeFrame(NowMs() + 1000, TOVAK_FRAME_I, 1));
  host->Sync();
  EXPECT_TRUE(Search(SearchType::kVideo, kTestEpoch, kTestEpoch + 1s).frames == Frames{frame});
}

TEST_F(RoundTrip, FromAMountedArchiveTreeWhileItIsUsable) {
  StartAt(kTestEpoch);
  // The ninth frame, at minute 8, completes the last group of the eight minutes that are played
  // below.
  Film(9, 1min);
  Stop();
  // The recording leaves the drive, so it can only be found through the mount point.
  std::filesystem::rename(drive, scratch / "archive");

  // Not StartAt, which would set the clock back and configure the cameras; only the archive is
  // configured here.
  Start();
  host->Configure(R"(<Qarv><Archives ID="3735552"><Archive ID="7" Type="1" Enabled="1" )"
                  R"(Address="shelf" MountPoint=")" +
                  scratch / "archive" + R"("/></Archives></Qarv>)");
  const auto set_status = [&](int status) {
    host->SendStatus(Format(
        R"(<Qarv><Archives ID="3735552"><Archive ID="7" Status="%d"/></Archives></Qarv>)", status));
    host->Sync();
  };
  set_status(0);
  ExpectPlayback(kTestEpoch, kTestEpoch + 8min);
  // The files are still in place, yet the status alone must keep them out of the search.
  set_status(-1);
  EXPECT_TRUE(Search(SearchType::kVideo, kTestEpoch, kTestEpoch + 8min).frames.empty());
}

// A search must play all that was written before it began, and may add only what came later.
TEST_F(RoundTrip, WithSeveralSearchesBesideTheRecorder) {
  struct Played {
    std::size_t written_before;
    Frames frames;
  };
  StartAt(kTestEpoch);
  std::atomic<std::size_t> written = 0;  // of each camera
  std::atomic<bool> filming = true;
  const auto keep_searching = [&] {
    std::vector<Played> answers;
    // The limit bounds the answers that are held in memory until the comparison at the end.
    while (filming && answers.size() < 300) {
      Search(SearchType::kSummary, kTestEpoch, kTestEpoch + 2h);
      // Braces evaluate from left to right, so the count is read before the search begins. Read
      // afterwards, it could include frames that the search had no chance to see.
      answers.push_back({written, Search(SearchType::kVideo, kTestEpoch, kTestEpoch + 2h).frames});
    }
    return answers;
  };
  std::array<std::future<std::vector<Played>>, 3> searches;
  for (auto& search : searches) search = std::async(std::launch::async, keep_searching);
  // 100 groups of two frames, 20 seconds apart, make 4000 seconds, well within the two hours
  // searched.
  for (std::size_t group = 0; group < 100; ++group) {
    Film(2, 20s);
    // The latest group is still pending and is not counted: after the third, group is 2, six
    // frames a camera are sent and four count as written.
    written = 2 * group;
  }
  // Ends the loops, so that get() need not wait for 300 answers. Only this thread uses sent.
  filming = false;

  for (auto& search : searches) {
    for (const Played& answer : search.get()) {
      for (const Camera& camera : kCameras) {
        const Frames filmed = Of(camera, sent);
        const Frames played = Of(camera, answer.frames);
        // The length of the common beginning. If frames 0 to 5 are followed by 8 and 9, it is 6.
        const std::size_t same = std::ranges::mismatch(played, filmed).in1 - played.begin();
        ASSERT_GE(same, answer.written_before);
        // Beyond that beginning frames may be missing, but what is played must have been filmed,
        // and no frame may appear more often than it was sent.
        ASSERT_THAT(std::span(played).subspan(same), testing::IsSubsetOf(filmed));
      }
    }
  }
}

}  // namespace
}  // namespace brask::tovak
