// Which frames a video search plays, in what order, and what damage costs.

#include <numeric>

#include "search/search_fixture.h"

namespace brask::tovak {
namespace {

using PlaybackTest = SearchTest;

const std::string kTwoInputs = OfTestDevice(Numbered("Input", 0) + Numbered("Input", 1));

std::int64_t RecordAt(int number) { return 1088 + 32 * number; }

std::string RequestsAt(std::initializer_list<int> offsets) {
  std::string requests;
  for (const int offset : offsets) {
    requests += "<Request Frame='" + std::to_string(EpochSeconds(kTen) + offset) + "'/>";
  }
  return requests;
}

TEST_F(PlaybackTest, StartsAtTheKeyFrameBeforeThePeriodAndStopsAtItsEnd) {
  WriteRecording(drive, kTen, Footage(kTen, 12));
  const struct {
    seconds start, end;
    Texts frames;
    const char* result;
  } cases[] = {
      {6s, 10s, At({4, 5, 6, 7, 8, 9}), "Start='4' End='9' Count='6'"},
      {4s, 5s, At({4}), "Start='4' End='4' Count='1'"},
      {9s, 11s, At({8, 9, 10}), "Start='8' End='10' Count='3'"},
      {9s, 12s, At({8, 9, 10, 11}), "Start='8' End='11' Count='4'"},
      {12s, 20s, {}, "Thumbnail='0' />"},
      {-5s, 0s, {}, "Thumbnail='0' />"},
  };
  for (const auto& [start, end, frames, result] : cases) {
    const Answer answer = Search({.start = kTen + start, .end = kTen + end});
    EXPECT_EQ(answer.frames, frames);
    EXPECT_THAT(answer.result, HasSubstr(result));
    // A recording of which nothing is wanted is not opened for playback.
    EXPECT_THAT(log.Take(), Contains(HasSubstr("Video search no results")).Times(frames.empty()));
  }
}

TEST_F(PlaybackTest, EachStreamStartsAtItsOwnKeyFrame) {
  TestFrames frames = Footage(kTen, 4, {1, 0});
  frames[4].kind = PsFrameKind::kI;
  WriteRecording(drive, kTen, frames);
  EXPECT_EQ(Search({.start = kTen + 3s, .content = kTwoInputs}).frames,
            Payloads({frames[1], frames[3], frames[4], frames[5], frames[6], frames[7]}));
}

TEST_F(PlaybackTest, EachStreamPlaysToTheEndOfThePeriodThoughAnotherPassedItFirst) {
  TestFrames frames = Footage(kTen, 4, {0});
  for (const TestFrame& frame : Footage(kTen, 4, {1})) frames.push_back(frame);
  WriteRecording(drive, kTen, frames);
  const Answer answer = Search({.end = kTen + 2s, .content = kTwoInputs});
  EXPECT_EQ(answer.frames, Payloads({frames[0], frames[1], frames[4], frames[5]}));
  EXPECT_THAT(answer.result, ContainsRegex("(Start='0' End='1' Count='2'.*){2}"));
}

TEST_F(PlaybackTest, PlaysAllThirtyTwoStreams) {
  std::vector<std::uint16_t> streams(kSlots);
  std::iota(streams.begin(), streams.end(), 0);
  const TestFrames frames = Footage(kTen, 2, streams);
  WriteRecording(drive, kTen, frames);
  std::string inputs;
  for (int input = 0; input < 16; ++input) inputs += Numbered("Input", input);
  EXPECT_EQ(Search({.content = OfTestDevice(inputs, inputs)}).frames, Payloads(frames));
}

TEST_F(PlaybackTest, SamplesOneKeyFrameAnIntervalAcrossRecordings) {
  WriteRecording(drive, kTen, Footage(kTen, 14));
  WriteRecording(drive, kTen + 14s, Footage(kTen + 14s, 30));
  const Answer answer = Search({.end = kTen + 42s, .resolution = 10});
  EXPECT_EQ(answer.frames, At({0, 12, 22, 30}));
  EXPECT_THAT(answer.result,
              AllOf(HasSubstr("Thumbnail='1'"), HasSubstr("Start='0' End='12' Count='2'"),
                    HasSubstr("Start='22' End='30' Count='2'")));
}

TEST_F(PlaybackTest, AnswersEachRequestWithAKeyFrameNotYetUsed) {
  WriteRecording(drive, kTen, Footage(kTen, 12, {0, 1}));
  WriteRecording(drive, kTen + 60s, Footage(kTen + 60s, 12, {0, 1}));
  // Once every request is answered, later recordings are not played at all.
  WriteRecording(drive, kTen + 600s, Footage(kTen + 600s, 12, {0, 1}));
  WriteRecording(drive, kTen + 900s, Footage(kTen + 900s, 12, {0, 1}));
  const std::string requests = RequestsAt({5, 6, 8, 30, 70, 500});
  const Answer answer =
      Search({.content = OfTestDevice(Numbered("Input", 0, requests) + Numbered("Input", 1))});
  EXPECT_EQ(answer.frames, At({4, 8, 60, 68, 600}));
  EXPECT_THAT(answer.result, HasSubstr("Thumbnail='2'"));
}

// The second camera's recordings are named late, as after a long pre-event time, and they roll over
// within the same second as the first camera's.
TEST_F(PlaybackTest, MergesRecordingsByTime) {
  TestFrames all;
  const auto record = [&](WallSeconds opened, const TestFrames& frames, StreamId source) {
    WriteRecording(drive, opened, frames, source);
    all.insert(all.end(), frames.begin(), frames.end());
  };
  for (const auto start : {kTen, kTen + 4s, kTen + 8s}) {
    record(start, Footage(start + 900ms, 4, {0}), kTestStream);
    record(start + 20s, Footage(start - 900ms, 4, {1}), StreamId{0x00030184});
  }
  std::ranges::sort(all, {}, &TestFrame::time);
  EXPECT_EQ(Search({.start = kTen - 1s, .content = kTwoInputs}).frames, Payloads(all));
}

TEST_F(PlaybackTest, OfEqualTimesTheRecordingThatEndsFirstGoesFirst) {
  const TestFrames longer = Footage(kTen, 3, {0});
  const TestFrames shorter = Footage(kTen + 1s, 1, {1});
  const std::string path = WriteRecording(drive, kTen, longer);
  WriteRecording(drive, kTen + 1s, shorter);
  EXPECT_EQ(Search({.content = kTwoInputs}).frames,
            Payloads({longer[0], shorter[0], longer[1], longer[2]}));
  EXPECT_THAT(
      log.Take(),
      IsSupersetOf(
          {"0 SEARCH: Start playback " + path + " @ 2025-06-02 10:00:00 0 ms local.",
           "0 SEARCH: End playback " + path + " @ 2025-06-02 10:00:02 0 ms local (3 frames)."}));
}

// Each post holds the extra data of its own frame, and zeros after it.
TEST_F(PlaybackTest, AFramePostHoldsOnlyItsOwnExtraData) {
  const std::vector<std::vector<std::uint8_t>> extras{{1, 2, 4, 8, 16, 32}, {64, 128, 2}, {}, {6}};
  TestFrames frames = Footage(kTen, 4);
  for (std::size_t n = 0; n < frames.size(); ++n) frames[n].extra = extras[n];
  WriteRecording(drive, kTen, frames);
  const Answer answer = Search({});
  ASSERT_EQ(answer.frame_posts.size(), frames.size());
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const SFrameInfo& post = answer.frame_posts[n].payload.frame;
    std::vector<std::uint8_t> expected = extras[n];
    expected.resize(extras[n].size() / 3 * 3);  // only whole groups of three are stored
    EXPECT_EQ(post.extra_length, expected.size());
    expected.resize(TOVAK_EXTRA_DATA_SIZE);
    EXPECT_EQ(std::vector(std::begin(post.extra), std::end(post.extra)), expected) << n;
  }
}

TEST_F(PlaybackTest, AnUnreadableFrameTurnsTheRestOfItsRecordingIntoEmptyPosts) {
  const std::string path = WriteRecording(drive, kTen, Footage(kTen, 5));
  const std::string intact = ReadFile(path);
  WriteRecording(drive, kTen + 1min, Footage(kTen + 1min, 1));
  const std::function<void()> damages[] = {
      [&] { std::filesystem::resize_file(path, PacketAt(2) + 40); },
      [&] { Damage(path, PacketAt(2), std::string(64, '\0')); },
      [&] { Damage(path, PacketAt(2) + 8, "\x7F"); },  // The media would start beyond the packet.
  };
  for (const auto& damage : damages) {
    WriteFile(path, intact);
    damage();
    const Answer answer = Search({});
    ASSERT_EQ(answer.posts, "hrffeeefc");
    EXPECT_EQ(answer.frames, At({0, 1, 60}));
    EXPECT_EQ(answer.frame_posts[4].payload.frame.seconds, EpochSeconds(kTen + 1s));
    // The line names the frame that could not be read, not the last one played.
    EXPECT_THAT(log.Take(), Contains("0 SEARCH: End playback " + path +
                                     " @ 2025-06-02 10:00:02 0 ms local (2 frames)."));
  }
}

// The walk that chose the frames stopped at the first one, so only playback meets the damage.
TEST_F(PlaybackTest, AnUnreadableIndexRecordStillLeavesAnEmptyPostForEachFrameThatIsLeft) {
  const std::string path = WriteRecording(drive, kTen, Footage(kTen, 5));
  Damage(path + 'i', RecordAt(2), "\xFF");
  const Answer answer = Search({});
  EXPECT_THAT(answer.result, HasSubstr("Count='5'"));
  EXPECT_EQ(answer.posts, "hrffeeec");
}

TEST_F(PlaybackTest, ARecordingThatCannotBeStartedIsLoggedAndPassedOver) {
  const std::string no_frames = WriteRecording(drive, kTen, Footage(kTen, 2));
  std::filesystem::resize_file(no_frames, kPsDataStart);
  const std::string no_head = WriteRecording(drive, kTen + 10s, Footage(kTen + 10s, 2));
  WriteFile(no_head, "");
  WriteRecording(drive, kTen + 20s, Footage(kTen + 20s, 1));
  EXPECT_EQ(Search({}).posts, "hrfc");
  EXPECT_THAT(log.Take(), IsSupersetOf({"50 00210001 open " + no_frames + " error -4",
                                        "50 ps file open " + no_head + " error -4"}));
}

TEST_F(PlaybackTest, ARecordingWithoutItsIndexStaysWithItsOwnInputs) {
  const StreamId second_encoder{kTestStream.Value() + 1};
  std::filesystem::remove(
      IndexPathOf(WriteRecording(drive, kTen, Footage(kTen, 2, {3, 5}), second_encoder)));
  EXPECT_THAT(Search({}).frames, IsEmpty());
  EXPECT_EQ(Search({.content = OfTestDevice(Numbered("Input", 16 + 3))}).frames,
            Payloads(Footage(kTen, 2, {3})));
}

TEST_F(PlaybackTest, EmptyPostsNeverOutnumberTheRecordsOfTheIndex) {
  const std::string path = WriteRecording(drive, kTen, Footage(kTen, 3, {0, 1}));
  std::filesystem::resize_file(path, PacketAt(1));
  for (const int count_at : {20, 64, 96}) Damage(path + 'i', count_at, "\xFF\xFF\xFF\x7F");
  EXPECT_EQ(Search({.content = kTwoInputs}).posts, "hrfeeeeec");
}

TEST_F(PlaybackTest, ADamagedIndexUsesUpNeitherRequestsNorIntervals) {
  const std::string damaged = WriteRecording(drive, kTen, Footage(kTen, 12));
  Damage(damaged + 'i', RecordAt(10), "\xFF");
  WriteRecording(drive, kTen + 1s, Footage(kTen + 1s, 12));
  EXPECT_EQ(Search({.resolution = 20}).frames, At({1}));
  EXPECT_EQ(Search({.content = OfTestDevice(Numbered("Input", 0, RequestsAt({6, 11})))}).frames,
            At({5, 9}));
}

}  // namespace
}  // namespace brask::tovak
