/*
 * Checks what the recorder tells about itself: status reports on which inputs are recorded, log
 * lines with the counters of a minute, and data rates over a window. The tests drive the alarms,
 * the statistics and the rate meter directly, with no streams behind them, and compare the exact
 * text or numbers.
 */
#include <gmock/gmock.h>

#include "base/text.h"
#include "recorder/rate_meter.h"
#include "recorder/record_alarms.h"
#include "recorder/record_stats.h"
#include "support/fake_eventer.h"
#include "support/locales.h"
#include "support/log_capture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(RecordAlarms, ReportsOnlyChanges) {
  FakeEventer host;
  CRecordAlarms alarms(host);
  const SProviderTuple plain{0x00030100, 0x00030000, 1, 0, 0};
  // The fields are provider, system, device, input and context; context 2 also stands in the top
  // four bits of the provider.
  const SProviderTuple in_context{0x20030121, 0x00030000, 1, 17, 2};
  const SProviderTuple foreign{0x00040100, 0x00040000, 1, 0, 0};
  alarms.AddProviders({plain, foreign});
  host.TakeStatus();

  // The plain provider is known already, so one report comes, for the input in context 2.
  alarms.AddProviders({plain, in_context});
  EXPECT_THAT(host.TakeStatus(),
              ElementsAre(R"(<?xml ?><Qarv><Devices ID="196608"><Device Number="1">)"
                          R"(<Context Number="2"><Video><Input Number="17" RecordIdle="1" )"
                          R"(Time="1748858400" Milliseconds="0" /></Video></Context></Device>)"
                          R"(</Devices></Qarv>)"));

  const StreamId stream{0x00030180};
  // The second call changes no state and sends no report, but its time is kept: the idle report
  // carries 8 s and 2 ms. Clearing for another stream and file has no effect.
  for (const auto time : {7001ms, 8002ms}) {
    alarms.SetRecording(ProviderId(plain.provider), stream, WallTime{time}, "a.ps");
  }
  alarms.ClearRecording(StreamId{0x00030181}, "other.ps");
  alarms.ClearRecording(stream, "a.ps");
  EXPECT_THAT(host.TakeStatus(),
              ElementsAre(HasSubstr(R"(<Device Number="1"><Video><Input Number="0" RecordIdle="0" )"
                                    R"(Time="7" Milliseconds="1" Path="a.ps" />)"),
                          HasSubstr(R"(RecordIdle="1" Time="8" Milliseconds="2" Path="a.ps" />)")));

  // Of the inputs that leave, only the idle one is reported.
  alarms.SetRecording(ProviderId(in_context.provider), stream, kTestEpoch, "b.ps");
  host.TakeStatus();
  // The input in context 2 is still recording, so it leaves without a report, and clearing it
  // afterwards has none either. The foreign provider belongs to another system and stays known, so
  // adding it again is no change.
  alarms.DropProviders(plain.system, {});
  alarms.ClearRecording(stream, "b.ps");
  alarms.AddProviders({foreign});
  EXPECT_THAT(host.TakeStatus(),
              ElementsAre(HasSubstr(R"(Number="0" RecordIdle="0" Time="8" Milliseconds="2" />)")));
}

TEST(RecordStats, SumsUpTheMinutesWithBytesAndResetsOnlyTheMinutesCounters) {
  LogCapture log;
  SRecordStats stats{.minute{.store_failures = 4, .volume_failures = 5}, .open_failures = 6};
  const auto end_minute = [&](std::uint64_t bytes) {
    stats.minute.bytes = bytes;
    stats.EndMinute({});
    return log.Take();
  };
  // A minute without bytes leaves Min and Max at 0. The shortest message time starts at the
  // largest 64-bit value until a message is counted.
  EXPECT_THAT(end_minute(0),
              AllOf(Contains("25 Bytes Written - Last:0 Min:0 Max:0 Median:0 Average:0"),
                    Contains("25 Stalls:0 File Rolls:0 GRV Fails:5 Open Fails:6 Store Fails:4"),
                    Contains(HasSubstr("msgmin:" + FormatCount(UINT64_MAX) + "us"))));
  end_minute(100);
  for (const auto duration : {3us, 2us}) stats.CountMessage(duration);
  EXPECT_THAT(end_minute(300),
              AllOf(Contains("25 Bytes Written - Last:300 Min:100 Max:300 Median:200 Average:200"),
                    Contains("25 MsgQ - InQ:0, ExecutedLastMin: 2, ExecutedTotal:2")));
  stats.CountMessage(1us);
  EXPECT_THAT(end_minute(50), Contains("25 Wrk - msgcur:1us, msgmin:1us, msgmax:3us, nmsgcur:0us, "
                                       "nmsgmin:" +
                                       FormatCount(UINT64_MAX) + "us, nmsgmax:0us"));
  // The minutes with bytes had 100, 300 and 50. The average is 450 / 3 = 150, and the Median is
  // the midpoint of smallest and largest, (50 + 300) / 2 = 175. The open failures stay at 6, while
  // the minute's own counters are back at 0.
  EXPECT_THAT(end_minute(0),
              AllOf(Contains("25 Bytes Written - Last:0 Min:50 Max:300 Median:175 Average:150"),
                    Contains("25 MsgQ - InQ:0, ExecutedLastMin: 0, ExecutedTotal:3"),
                    Contains("25 Stalls:0 File Rolls:0 GRV Fails:0 Open Fails:6 Store Fails:0")));
}

// Where the host has the locale, the counts of each line are grouped or plain as the line has them.
TEST(RecordStats, GroupsTheCountsThatTheLinesGroup) {
  UseBuiltLocales();
  LogCapture log;
  SRecordStats stats{.minute{.video_frames = 1000, .bytes = 1234567, .volume_failures = 2000},
                     .queued = 3000,
                     .device_configurations = 4000,
                     .open_failures = 5000};
  stats.EndMinute({.video_channels = 6000});
  // Queue, video, channel and byte counts are grouped; the configuration and failure counts stay
  // plain, as in 4000 and 5000.
  EXPECT_THAT(
      log.Take(),
      AllOf(Contains("25 MsgQ - InQ:3,000, ExecutedLastMin: 0, ExecutedTotal:0"),
            Contains(HasSubstr("msgmin:18,446,744,073,709,551,615us")),
            Contains("25 eCnt[v:1,000 a:0 ptz:0 aDev:0 aArc:0 aStg:0 cDev:4000 cEvt:0 cArc:0 "
                     "cStg:0 cCas:0]"),
            Contains("25 Chans[v:6,000 a:0] InCache[I:0 P:0 B:0 Audio:0]"),
            Contains("25 Bytes Written - Last:1,234,567 Min:1,234,567 Max:1,234,567 "
                     "Median:1,234,567 Average:1,234,567"),
            Contains("25 Stalls:0 File Rolls:0 GRV Fails:2000 Open Fails:5000 Store Fails:0")));
}

TEST(RateMeter, KeepsTheNewestSamplesOfItsWindow) {
  using enum CRateMeter::Reset;
  CRateMeter meter(2s, 2);
  for (const auto& [time, megabits] : {std::pair{0s, 99}, {2s, 3}, {3s, 5}, {4s, 1}, {5s, 1}}) {
    meter.AddSample(megabits * kBytesPerMegabit, SteadyTime{time});
  }
  const auto totals = meter.GetTotals(kNo).value();
  // The sample of 99 at 0 s has left the window, while the one at 2 s still counts: 3 + 5 + 1 + 1
  // = 10 megabits from 2 s to 5 s.
  EXPECT_EQ(totals.bytes, 10 * kBytesPerMegabit);
  EXPECT_EQ(totals.covered_ms, 3000);

  std::vector<double> rates;
  EXPECT_EQ(meter.GetRate(rates, kYes), 3);
  // Samples are taken in pairs: 3 + 5 over the 2 s up to 4 s give 4, and 1 + 1 over the last
  // second give 2. The whole is 10 over 3 s, returned as 3. kYes then empties the meter.
  EXPECT_THAT(rates, ElementsAre(4, 2));
  EXPECT_FALSE(meter.GetTotals(kNo));
}

}  // namespace
}  // namespace brask::tovak
