// Requests, results and which recordings a search finds.

#include "search/search_fixture.h"

namespace brask::tovak {
namespace {

// Type of a request. A summary answers with merged clips, while a video search also posts the
// frames it finds.
constexpr int kSummary = 0;
constexpr int kVideo = 1;

// Three outcomes are told apart here: a single post of "c", a single post of "r", or no post
// whatever. A period that ends before it starts, such as 100 to 50, counts as no request, whereas
// a start and end of zero still get an empty result.
TEST_F(SearchTest, RequestsThatAskForNothing) {
  const struct {
    std::string xml;
    const char* posts;
    Matcher<Texts> log;
  } cases[] = {
      {"", "c", IsEmpty()},
      {"<Qarv Type='1'", "",
       ElementsAre(StartsWith("0 Ignoring bad search request from provider 00210001 - "))},
      {"<Qarv Type='1' Start='5'/>", "", IsEmpty()},
      {"<Qarv Type='2' Start='5' End='6'/>", "", IsEmpty()},
      {"<Qarv Type='-1' Start='5' End='6'/>", "", IsEmpty()},
      {"<Qarv Type='1' Start='100' End='50'/>", "", IsEmpty()},
      {"<Any Type='0' Start='5' End='6'/>", "c", IsEmpty()},
      {"<Qarv Type='1' Start='5' End='6'><Targets><Local Search='0'/></Targets></Qarv>", "c",
       ElementsAre("25 Received local client search request (see audit for details).",
                   "50 SEARCH: Video search no results (we expect no search unless metadata "
                   "previously found).")},
      {Query{.start{}, .end{}}.Xml(), "r",
       ElementsAre("25 Search start and end times are 0.", "25 Returning an empty search result.")},
  };
  // Ask must come before Take, which empties the log, so each case is held against its own lines.
  // The matchers are exact, so one extra line fails a case.
  for (const auto& [xml, posts, lines] : cases) {
    EXPECT_EQ(Ask(xml).posts, posts) << xml;
    EXPECT_THAT(log.Take(), lines) << xml;
  }
  EXPECT_EQ(Search({.start{}, .end{}, .resolution = -1}).result,
            "<?xml ?><Qarv Type='1' Thumbnail='0' />");
  EXPECT_EQ(Search({.end = kTen + 10s, .resolution = 10}).result,
            "<?xml ?><Qarv Type='1' Thumbnail='0' />");
  // The default query has a real period, yet a requester of 0 gets no more than the "r".
  EXPECT_EQ(Ask(Query{}.Xml(), /*requester=*/0).posts, "r");
}

// The request names system 262144 first and 196608 twice. The result sorts the systems by ID and
// joins the two into one element. On device 1 of 196608, video input 1 was asked for but not
// recorded, and track 2 was recorded but not asked for, so neither appears. Track 17 comes out as
// audio input 1.
TEST_F(SearchTest, AVideoResultDescribesEachStreamUnderItsInput) {
  WriteRecording(drive, kTen, Footage(kTen, 5, {0, 2, 17}));
  WriteRecording(drive, kTen, Footage(kTen, 3, {1}), StreamId{0x20030181});
  WriteRecording(drive, kTen, Footage(kTen, 2, {0, 1}), StreamId{0x00040703});
  const std::string input0 = Numbered("Input", 0);
  const std::string input1 = Numbered("Input", 1);
  const Answer answer =
      Search({.content = "<Devices ID='262144'><Device Number='7'><Video>" + input0 + input1 +
                         "</Video></Device></Devices>" + OfTestDevice(input0 + input1, input1) +
                         "<Devices ID='196608'><Device Number='1'><Context Number='2'><Video>" +
                         Numbered("Input", 17) + "</Video></Context></Device></Devices>"});

  // The stream ids in decimal: 196864 is 0x00030100, 196881 is 0x00030111, 537067809 is 0x20030121
  // and 263939 is 0x00040703. Footage puts its frames a second apart, so five of them run from 0
  // to 4.
  EXPECT_EQ(answer.result,
            "<?xml ?><Qarv Type='1' Thumbnail='0'><Devices ID='196608'><Device Number='1'>"
            "<Video><Input Number='0'><Result Start='0' End='4' Count='5' Flags='0' Standard='27' "
            "StreamID='196864' Width='640' Height='480' /></Input></Video>"
            "<Audio><Input Number='1'><Result Start='0' End='4' Count='5' Flags='0' Standard='5' "
            "StreamID='196881' SampleRate='16000' BufSizeSamples='160' /></Input></Audio>"
            "<Context Number='2'><Video><Input Number='17'><Result Start='0' End='2' Count='3' "
            "Flags='0' Standard='27' StreamID='537067809' Width='640' Height='480' /></Input>"
            "</Video><Audio /></Context></Device></Devices>"
            "<Devices ID='262144'><Device Number='7'><Video><Input Number='0'><Result Start='0' "
            "End='1' Count='2' Flags='0' Standard='27' StreamID='263939' Width='640' "
            "Height='480' /></Input></Video><Audio /></Device></Devices></Qarv>");
  for (const std::uint32_t id : {196864, 196881, 537067809, 263939}) {
    EXPECT_THAT(answer.frame_posts, Contains(Field(&SHostEventRecord::source, id)));
  }
}

TEST_F(SearchTest, ASummaryMergesClipsByInterval) {
  // The clips lie at -30 to -28, at 20 to 21 and at 150, which makes the recording 180 seconds
  // long. An alarm shows as 64 in the flags, motion and alarm together as 192.
  TestFrames frames = Footage(kTen - 30s, 3);
  frames.push_back({0, kTen + 20s, PsFrameKind::kI, TOVAK_FLAG_MOTION});
  frames.push_back({0, kTen + 21s, PsFrameKind::kI, TOVAK_FLAG_ALARM});
  frames.push_back({0, kTen + 150s, PsFrameKind::kI, TOVAK_FLAG_ALARM});
  WriteRecording(drive, kTen - 30s, frames);
  const auto results = [&](int resolution, seconds from = 0s) {
    const Answer answer =
        Search({.type = kSummary, .start = kTen + from, .resolution = resolution});
    EXPECT_EQ(answer.posts, "hrc");
    return answer.result;
  };
  // Counted from the start of the period, 20 and 21 fall in the first minute, and the clip from
  // before the start joins them. 150 falls in the third minute and stands apart.
  EXPECT_THAT(results(60), HasSubstr("<Input Number='0'>"
                                     "<Result Start='-30' End='21' Count='0' Flags='192' />"
                                     "<Result Start='150' End='150' Count='0' Flags='64' /></"));
  // A resolution of 0 merges nothing, so the first clip keeps its own end and has none of the
  // flags set at 20 and 21.
  EXPECT_THAT(results(0), HasSubstr("'0'><Result Start='-30' End='-28' Count='0' Flags='0' />"));
  // As long as the recording, it takes the streams whole, though their clips fall in two intervals.
  EXPECT_THAT(results(180, -60s),
              HasSubstr("'0'><Result Start='-30' End='150' Count='0' Flags='192' /></"));
}

// As when an input is recorded both on its own and by its encoder.
TEST_F(SearchTest, RecordingsOfOneInputThatBeginInOneSecondShareAVideoResult) {
  // The names differ by stream id but share their second. The 3 and 4 frames add up to 7, and the
  // last one, at 3.5 seconds, gives an end of 3.
  WriteRecording(drive, kTen, Footage(kTen, 3));
  WriteRecording(drive, kTen, Footage(kTen + 500ms, 4), StreamId{0x00030100});
  EXPECT_THAT(Search({}).result,
              HasSubstr("<Input Number='0'><Result Start='0' End='3' Count='7' Flags='0' "
                        "Standard='27' StreamID='196864' Width='640' Height='480' /></Input>"));
}

TEST_F(SearchTest, AResultThatEndsBeforeItStartsIsLoggedAndStillSent) {
  // Start and end come from the first and the last frame as stored, not from the earliest and the
  // latest time. The frame at 9 is stored first, so the result runs from 9 to 0.
  WriteRecording(drive, kTen, {{0, kTen + 9s, PsFrameKind::kI}, {0, kTen, PsFrameKind::kI}});
  EXPECT_THAT(Search({.type = kSummary}).result, HasSubstr("Start='9' End='0'"));
  EXPECT_THAT(log.Take(), Contains("50 SEARCH result out of range, start:1748858409, "
                                   "end:1748858400 stmid:196864"));
}

TEST_F(SearchTest, LooksAtRecordingsOpenedUpToFiveMinutesAroundThePeriod) {
  // The division drops the remainder: -301 and -300 both become -15 and so a frame at 15, where
  // one is expected. 359 becomes 17 and gives 47, the last that is found. 360 becomes 18, and its
  // frame at 48 must stay out although it lies inside the period.
  for (const auto opened : {-301s, -300s, 359s, 360s}) {
    WriteRecording(drive, kTen + opened, Footage(kTen + 30s + opened / 20, 1));
  }
  EXPECT_EQ(Search({.end = kTen + 60s}).frames, At({15, 47}));
}

TEST_F(SearchTest, LooksAnHourFurtherBackInTheSpringOf2007) {
  const std::pair<WallSeconds, int> cases[] = {{sys_days{2007y / March / 11} + 1h, 1},
                                               {sys_days{2007y / March / 20} + 12h, 1},
                                               {sys_days{2007y / April / 1} + 3h, 1},
                                               {sys_days{2007y / April / 2} + 12h, 0}};
  for (const auto& [start, found] : cases) {
    // Opened an hour before the period, the recording is far outside the usual five minutes. It is
    // found just in the cases from 11 March to 1 April.
    WriteRecording(drive, start - 1h, Footage(start, 1));
    EXPECT_THAT(Search({.start = start, .end = start + 1min}).frames, SizeIs(found));
  }
}

TEST_F(SearchTest, EachInputComesFromItsFullestCopy) {
  // The three recordings have the same name, so they are copies of one another. Input 0 has four
  // frames on the second drive and one on the third, input 1 has one and four. No single copy can
  // therefore give the whole answer.
  drives.local = {root / "torn/", drive, root / "1/"};
  const TestFrames first = Footage(kTen, 4, {0});
  const TestFrames second = Footage(kTen + 10s, 4, {1});
  // Overwrites the index of the copy on the first drive, so that drive order alone would pick a
  // copy that cannot be read through its index.
  WriteFile(WriteRecording(root / "torn/", kTen, first) + 'i', "torn");
  WriteRecording(drive, kTen, {first[0], first[1], first[2], first[3], second[0]});
  WriteRecording(root / "1/", kTen, {first[0], second[0], second[1], second[2], second[3]});

  TestFrames all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(Search({.content = OfTestDevice(Numbered("Input", 0) + Numbered("Input", 1))}).frames,
            Payloads(all));
}

TEST_F(SearchTest, OfCopiesThatHoldEquallyManyFramesTheFirstDrivesIsPlayed) {
  drives.local.push_back(root / "1/");
  WriteRecording(drive, kTen, Footage(kTen, 2));
  // The other copy would give frames at 5 and 6, which shows whose frames were played.
  WriteRecording(root / "1/", kTen, Footage(kTen + 5s, 2));
  EXPECT_EQ(Search({}).frames, At({0, 1}));
}

TEST_F(SearchTest, ExtremeNumbersNeitherOverflowNorSpin) {
  // The lowest int has no positive counterpart, so a resolution of kMin cannot simply be negated.
  // Margins added to either end of the period would also leave the range of an int.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  SetTimeZone(kCentralEurope);
  WriteRecording(drive, kTen, Footage(kTen, 8));
  const std::pair<int, Texts> cases[] = {{0, Payloads(Footage(kTen, 8))},
                                         {1, At({0, 4})},
                                         {-1, At({0, 4})},
                                         {kMax, At({0})},
                                         {kMin, At({0})}};
  for (const auto& [resolution, frames] : cases) {
    // The sign of the resolution does not matter: 1 and -1 both leave the frames at 0 and 4, and
    // the two extremes leave the first.
    Query query{kVideo, FromEpochSeconds(kMin), FromEpochSeconds(kMax), resolution};
    EXPECT_EQ(Search(query).frames, frames) << resolution;
    query.type = kSummary;
    EXPECT_THAT(Search(query).result, HasSubstr("Start='0' End='7'")) << resolution;
  }
}

TEST_F(SearchTest, ARefusedPostIsTheLast) {
  WriteRecording(drive, kTen - 1min, Footage(kTen, 2));
  const std::string damaged = WriteRecording(drive, kTen + 1min, Footage(kTen + 1min, 3));
  std::filesystem::resize_file(damaged, PacketAt(1));
  const std::string all = "hhrfffeec";
  // The fixture reads this counter, which starts at 1. With 4, the posts must end with the refused
  // one, as "hhrf".
  for (refuse_post = 1; refuse_post <= all.size(); ++refuse_post) {
    EXPECT_EQ(Search({}).posts, all.substr(0, refuse_post));
    const char refused = all[refuse_post - 1];
    const char* line =
        refused == 'h' ? "0 SEARCH: 00210001 canceled" : "0 00210001 search canceled";
    // A refused "e" is the exception: the search ends there too, but its last line is not the one
    // about cancelling.
    EXPECT_EQ(log.Take().back() == line, refused != 'e') << refuse_post;
  }
}

struct ClockChange {
  const char* name;
  const char* zone;
  // The instant of the change in UTC. The zone is a POSIX rule, in which positive offsets lie west
  // of Greenwich.
  WallSeconds time;
};

// GoogleTest finds this by argument type, and the suite below builds its test names from it. The
// names must therefore be unique and hold nothing but letters, digits and underscores.
void PrintTo(const ClockChange& change, std::ostream* out) { *out << change.name; }

class ClockChangeTest : public SearchTest, public WithParamInterface<ClockChange> {};

// A recording every five minutes, so the names of a repeated hour collide: on one drive in the
// first half of the hour, across two in the second.
TEST_P(ClockChangeTest, EveryFrameIsFoundOnceAndInOrder) {
  SetTimeZone(GetParam().zone);
  const WallSeconds change = GetParam().time;
  drives.local.push_back(root / "1/");
  TestFrames all;
  // Sixty recordings with one frame each, a second after opening. The periods below start and end
  // on multiples of five minutes, so no frame falls on a boundary.
  for (auto opened = change - 150min; opened < change + 150min; opened += 5min) {
    all.push_back({0, opened + 1s, PsFrameKind::kI});
    const bool second_drive = opened >= change + 30min;
    WriteRecording(drives.local[second_drive ? 1 : 0], opened, {all.back()});
  }

  // Eight starts, from -140 to 105 minutes, with three lengths each put the change before, inside
  // and after the period.
  for (auto start = change - 140min; start < change + 140min; start += 35min) {
    for (const auto length : {10min, 50min, 200min}) {
      SCOPED_TRACE(
          Format("from %d min for %d min", int((start - change) / 1min), int(length / 1min)));
      TestFrames wanted;
      std::string requests;
      for (const TestFrame& frame : all) {
        if (frame.time < start || frame.time >= start + length) continue;
        wanted.push_back(frame);
        requests += "<Request Frame='" + std::to_string(EpochSeconds(frame.time)) + "'/>";
      }
      const Query query{kVideo, start, start + length};
      EXPECT_EQ(Search(query).frames, Payloads(wanted));
      // Frames five minutes apart survive a resolution of 300 seconds, so this search must find
      // the same ones. The next names each frame by its time and must do so too.
      EXPECT_EQ(Search({kVideo, query.start, query.end, 300}).frames, Payloads(wanted));
      const std::string input = OfTestDevice(Numbered("Input", 0, requests));
      EXPECT_EQ(Search({kVideo, query.start, query.end, 0, input}).frames, Payloads(wanted));
    }
  }
}

// The clock moves by half an hour, between 10:30 and 11 hours ahead of UTC, so just half an hour
// of names repeats.
constexpr const char* kHalfHourShift = "LHST-10:30LHDT-11,M10.1.0,M4.1.0";
// Changing at midnight repeats the last hour of the day before, or skips the first hour of the new
// day.
constexpr const char* kAtMidnight = "BRT3BRST,M10.3.0/0,M2.3.0/0";
// Going back from 3:45 to 2:45 repeats an hour that spans the directories of two hours.
constexpr const char* kWithinTheHour = "CHAST-12:45CHADT,M9.5.0/2:45,M4.1.0/3:45";

// Each time is the zone's change in UTC: at 01:00 on 26 October, Central Europe goes from 03:00
// back to 02:00. The last case has no change. Its window, centred on 00:30 local time on 1
// January, crosses into a new year where local hours begin at half past in UTC.
INSTANTIATE_TEST_SUITE_P(
    , ClockChangeTest,
    Values(ClockChange{"Repeated", kCentralEurope, sys_days{2025y / October / 26} + 1h},
           ClockChange{"Skipped", kCentralEurope, sys_days{2025y / March / 30} + 1h},
           ClockChange{"HalfRepeated", kHalfHourShift, sys_days{2025y / April / 5} + 15h},
           ClockChange{"HalfSkipped", kHalfHourShift, sys_days{2025y / October / 4} + 15h + 30min},
           ClockChange{"MidnightRepeated", kAtMidnight, sys_days{2025y / February / 16} + 2h},
           ClockChange{"MidnightSkipped", kAtMidnight, sys_days{2025y / October / 19} + 3h},
           ClockChange{"TwoDirectoriesRepeated", kWithinTheHour, sys_days{2025y / April / 5} + 14h},
           ClockChange{"NewYearOffTheHour", "IST-5:30", sys_days{2024y / December / 31} + 19h}),
    PrintToStringParamName());

}  // namespace
}  // namespace brask::tovak
