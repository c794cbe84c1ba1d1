#include "recorder/selection.h"

#include <gmock/gmock.h>

#include "support/manual_clock.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using enum RecordMode;
using std::chrono::milliseconds;

// One letter a frame, 100 ms apart: 'I', or a P-frame that is plain ('p'), or has motion ('m'), an
// alarm ('a') or the PTZ mark ('z'); 'u' is audio.
void Feed(SStreamChannel& channel, std::string_view frames, bool audio_slot = false) {
  milliseconds offset{0};
  for (const char letter : frames) {
    const unsigned flags = letter == 'm' ? TOVAK_FLAG_MOTION : letter == 'a' ? TOVAK_FLAG_ALARM : 0;
    const PsFrameKind kind = letter == 'I'   ? PsFrameKind::kI
                             : letter == 'u' ? PsFrameKind::kAudio
                                             : PsFrameKind::kP;
    channel
        .Admit(kind, kTestEpoch + offset, static_cast<std::uint8_t>(flags), SteadyTime{offset},
               audio_slot)
        .ptz = letter == 'z';
    offset += 100ms;
  }
}

// Empties the cache into one letter a frame: its flags, with '|' after each group.
std::string Marks(SStreamChannel& channel) {
  std::string marks;
  while (!channel.cache.IsEmpty()) {
    for (const auto& frame : channel.cache.TakeOldestGroup()) marks += ".am*"[frame.flags >> 6];
    marks += '|';
  }
  return marks;
}

TEST(Selection, DecidesOnTheOldestGroup) {
  const struct {
    const char* frames;
    RecordPlan plan;
    const char* selected;
    milliseconds age = 500ms;
    milliseconds since_written = 1h;
    std::optional<milliseconds> since_motion;
  } cases[] = {
      {"IpppI", {kContinuous}, "0+4"},
      {"IpmpI", {kMotion}, "0+3"},
      {"IzppI", {kMotion}, "0+2"},
      {"IampI", {kAlarmOnly}, "0+2"},
      {"IpapI", {RecordMode{7}}, "0+3"},
      // Unmarked groups wait for the pre-event time; marks that the mode ignores end the wait.
      {"IpppI", {kMotion}, "wait", 1999ms},
      {"IpppIm", {kMotion}, "wait"},
      {"IpppI", {kMotion}, "0+0", 2000ms},
      {"ImzpI", {kAlarmOnly}, "0+0"},
      // Time-lapse goes by the group's last frame, and does not wait.
      {"IpppI", {kAlarmOnly, 5s}, "0+1", 500ms, 4700ms},
      {"IpppI", {kAlarmOnly, 5s}, "0+0", 500ms, 4699ms},
      {"IpppI", {kAlarmOnly, 5s}, "wait", 500ms, 4600ms},
      {"IpapI", {kAlarmOnly, 5s}, "0+3"},
      {"IpmpI", {kMotion, 5s}, "0+3"},
      {"IIm", {kAlarmOnly, 5s}, "0+0"},
      // Time-lapse passes over the I-frame of a group that begins within an interval of motion.
      {"IpppI", {kAlarmOnly, 5s}, "0+1", 500ms, 1h, 5000ms},
      {"IpppI", {kAlarmOnly, 5s}, "1+1", 500ms, 1h, 4700ms},
  };
  for (const auto& [frames, plan, selected, age, since_written, since_motion] : cases) {
    SStreamChannel channel{.format{.type = 155}, .pre_event = 2s};
    channel.last_written = kTestEpoch - since_written;
    Feed(channel, frames);
    if (since_motion) channel.last_motion = kTestEpoch - *since_motion;
    const auto range = SelectFrames(channel, plan, SteadyTime{age});
    EXPECT_EQ(range ? std::to_string(range->first) + '+' + std::to_string(range->count) : "wait",
              selected)
        << frames << " in mode " << static_cast<int>(plan.mode);
  }
}

TEST(Selection, SchedulesGoByTheLocalHourAndTheFirstEntryWins) {
  SetTimeZone(kCentralEurope);  // The epoch is Monday noon there: hour 36.
  const SStreamChannel channel{
      .settings{.record_schedule{{36, 36, 1}, {24, 37, 2}}},
      .time_lapse_schedule{{36, 37, 700}, {38, 38, -1}, {0, 38, 900}},
  };
  const auto plan = [&](auto later, bool audio = false) {
    return GetRecordMode(channel, audio, 50ms, kTestEpoch + later);
  };
  EXPECT_EQ(plan(59min), (RecordPlan{kMotion, 700ms}));
  EXPECT_EQ(plan(0h, true), RecordPlan{kMotion});
  EXPECT_EQ(plan(1h), RecordPlan{kContinuous});
  EXPECT_EQ(plan(2h), RecordPlan{kAlarmOnly});
  EXPECT_EQ(plan(3h), (RecordPlan{kAlarmOnly, 50ms}));
}

TEST(Marking, VideoIsGroupedByIFramesAndAllElseBySeconds) {
  SStreamChannel typed{.format{.type = 155}};
  Feed(typed, "IpIppppppppppppI");
  EXPECT_EQ(Marks(typed), "..|.............|.|");
  Feed(typed, "uuuuuuuuuuuu", true);
  EXPECT_EQ(Marks(typed), "..........|..|");
  SStreamChannel untyped;
  Feed(untyped, "IpIppppppppp");
  EXPECT_EQ(Marks(untyped), "..........|..|");
}

TEST(Marking, MotionReachesBackAndForward) {
  SStreamChannel channel{.format{.type = 155},
                         .settings{.pre_motion = 200ms, .post_motion = 300ms}};
  Feed(channel, "IppImpppp");
  EXPECT_EQ(Marks(channel), "..m|mmmm..|");
}

TEST(Marking, FramesHaveTheAlarmUntilEveryWindowHasClosed) {
  SStreamChannel channel{.format{.type = 155}};
  Feed(channel, "Ippp");
  channel.SetEventWindow(1, true, kTestEpoch + 200ms);
  EXPECT_EQ(Marks(channel), "..aa|");

  channel.SetEventWindow(2, true, kTestEpoch);
  channel.SetEventWindow(1, false, WallTime{});
  Feed(channel, "Ippp");
  EXPECT_EQ(Marks(channel), "aaaa|");

  channel.SetEventWindow(2, false, kTestEpoch + 100ms);
  Feed(channel, "Ippp");
  EXPECT_EQ(Marks(channel), "aa..|");
}

}  // namespace
}  // namespace brask::tovak
