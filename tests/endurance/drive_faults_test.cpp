// Real file systems fill, turn read-only and vanish under the recorder's hands.

#include <array>
#include <ranges>

#include "endurance/endurance_fixture.h"
#include "endurance/tripwire.h"
#include "support/device_xml.h"
#include "support/storage_xml.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The status report comes once a minute, and a recording lasts five.
constexpr auto kUntilEveryFileIsNew = 7min;

// The first drive has the most room, so it takes every recording while it is well.
class DriveFaults : public EnduranceTest {
 protected:
  DriveFaults()
      : EnduranceTest({.cameras = {{.device = 1}, {.device = 1, .input = 1}, {.device = 2}}}) {
    for (const Tmpfs* tmpfs : {&first, &second}) {
      machine.SetDrive(tmpfs->Path(), {.magnification = 8192});
    }
    StartRecorder();
  }
  ~DriveFaults() override { Stop(); }

  // Strikes after so many steps of writing the next groups. Frames may be lost for `loss_time`.
  void StrikeInMidWrite(unsigned steps, std::function<void()> fault,
                        std::chrono::seconds loss_time) {
    const Tripwire wire(steps, [&] {
      footage.ExcuseLosses(loss_time != 0s);
      fault();
    });
    Record(footage.plan.GroupTime());
    ASSERT_TRUE(wire.HasTripped());
    Record(loss_time);
    footage.ExcuseLosses(false);
  }

  // The states that were reported for each drive since the last call, less repeats of "Healthy".
  std::vector<std::string> TakeStates(const Tmpfs& tmpfs) {
    for (std::string& post : TakeXml()) posts_.push_back(std::move(post));
    std::vector<std::string> states;
    for (std::size_t& next = posts_read_[&tmpfs]; next < posts_.size(); ++next) {
      const std::string state = StateIn(posts_[next], tmpfs.Path());
      if (state.empty() || (state == "0 Healthy" && !states.empty() && states.back() == state))
        continue;
      states.push_back(state);
    }
    return states;
  }

  // Even among the frames whose loss is excused, each that the module counts as written must play.
  void ExpectEveryWrittenFrame(bool after_failed_writes) {
    Advance(1min);
    const auto log = TakeLog();
    EXPECT_EQ(Value(log, Contains(HasSubstr("psfile write error"))), after_failed_writes);
    std::size_t written = 0;
    for (const std::string& line : log) {
      std::size_t i = 0, p = 0;
      if (std::sscanf(line.c_str(), "25 Frames Written[I:%zu P:%zu", &i, &p) == 2) written += i + p;
    }
    EXPECT_EQ(VerifyAll(), written);
  }

  static bool HasRecordingAfter(const Tmpfs& tmpfs, WallSeconds time) {
    const auto names = FilesBelow(tmpfs.Path(), ".ps");
    return !names.empty() && names.back() > FormatLocal(time + 1s, "%Y/%m/%d/%H/%M%S");
  }

  Tmpfs first{scratch / "drives/1/", 32 << 20};
  Tmpfs second{scratch / "drives/2/", 16 << 20};

 private:
  // As "<Alarm> <Message>"; empty when the post has none for that drive.
  static std::string StateIn(const std::string& post, const std::string& path) {
    const auto start = post.find("<Drive Name=\"" + path);
    if (start == post.npos) return "";
    const std::string element = post.substr(start, post.find('>', start) - start);
    const auto value = [&](const std::string& name) {
      const auto at = element.find(name + "=\"") + name.size() + 2;
      return element.substr(at, element.find('"', at) - at);
    };
    return element.find("Alarm=") != element.npos ? value("Alarm") + ' ' + value("Message") : "";
  }

  std::vector<std::string> posts_;
  std::map<const Tmpfs*, std::size_t> posts_read_;
};

struct Fault {
  const char* name;
  void (*strike)(Tmpfs&);
  const char* alarm;
  std::chrono::seconds loss_time;  // beyond the groups that are being written
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

void PullOut(Tmpfs& tmpfs) {
  tmpfs.FailOpenFiles();
  tmpfs.Unplug();
}

// A drive is passed over as soon as a write to it has failed: one that shows no room is no longer
// chosen, and one that is at fault is tested at once. Only the latter is in alarm.
const Fault kFaults[] = {
    {"Full", [](Tmpfs& tmpfs) { tmpfs.Fill(); }, "0 Healthy", 20s},
    {"ReadOnly", [](Tmpfs& tmpfs) { tmpfs.TurnReadOnly(); }, "1 Write error", 20s},
    {"PulledOut", PullOut, "1 Get disk space error", 20s},
    {"Unmounted", [](Tmpfs& tmpfs) { tmpfs.Unplug(); }, "1 Get disk space error", 0s},
    {"LeavingItsMountPoint", [](Tmpfs& tmpfs) { tmpfs.Detach(); }, "1 Get disk space error", 0s}};

class OneOfTwoDrives : public DriveFaults, public WithParamInterface<Fault> {};

TEST_P(OneOfTwoDrives, RaisesItsAlarmAndIsAvoidedUntilItIsWellAgain) {
  const Fault& fault = GetParam();
  Record(1min);
  for (unsigned steps = 0; steps < 8 && !HasFailure(); ++steps) {
    SCOPED_TRACE("after " + std::to_string(steps) + " steps");
    EXPECT_THAT(TakeStates(first), Each("0 Healthy"));

    const auto strike = [&] { fault.strike(first); };
    const WallSeconds struck = Now();
    StrikeInMidWrite(steps, strike, fault.loss_time);
    Record(kUntilEveryFileIsNew + 40s - fault.loss_time);
    EXPECT_THAT(TakeStates(first), ElementsAre(fault.alarm));
    EXPECT_TRUE(HasRecordingAfter(second, struck));
    EXPECT_GT(footage.Verify(*host, Now() - 1min, Now()), 0U);
    // Nothing may go to the disk beneath, where the drive would hide it once it is back.
    EXPECT_THAT(first.Strays(), IsEmpty());

    first.Repair();
    EXPECT_FALSE(HasRecordingAfter(first, struck));
    Record(1min);
    EXPECT_THAT(TakeStates(first), ElementsAre("0 Healthy"));
    const WallSeconds healed = Now();
    Record(kUntilEveryFileIsNew);
    EXPECT_TRUE(HasRecordingAfter(first, healed));
    EXPECT_FALSE(HasRecordingAfter(second, healed));
  }
  EXPECT_THAT(TakeStates(second), ElementsAre("0 Healthy"));
  ExpectEveryWrittenFrame(/*after_failed_writes=*/fault.loss_time != 0s);
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, OneOfTwoDrives, ValuesIn(kFaults));

struct Strike {
  const char* name;
  std::chrono::seconds at;  // from the start of filming
  bool recording_open;
  std::array<bool, 3> loses_group;  // for each camera: whether the group at hand is lost
};

void PrintTo(const Strike& strike, std::ostream* out) { *out << strike.name; }

// The recordings open with the first group written, at 20 s, and the one-second timer closes them
// at 320 s, before that moment's group is written. The minute's reports fall at 60, 120, ... s.
// The first two cameras are the two channels of one stream, so they share its recording. Each
// open recording fails its next write; once the drive is in alarm, every group goes to the other.
const Strike kStrikes[] = {
    {"UnderAnOpenRecording", 60s, true, {true, false, true}},
    {"BetweenRecordings", 320s, false, {true, false, false}},
};

// Whether the last recording that the log speaks of is still open.
bool IsRecordingOpen(const std::vector<std::string>& log) {
  for (const std::string& line : std::views::reverse(log)) {
    if (line.starts_with("25 Opened ")) return true;
    if (line.starts_with("25 Closed ")) return false;
  }
  return false;
}

class ADriveTurningReadOnly : public DriveFaults, public WithParamInterface<Strike> {};

// The write or the opening that finds the drive read-only has it tested at once: the host hears
// of it long before the next minute's report, and no later group is lost.
TEST_P(ADriveTurningReadOnly, CostsOnlyTheGroupThatFoundIt) {
  const Strike& strike = GetParam();
  Record(strike.at);
  ASSERT_EQ(IsRecordingOpen(TakeLog()), strike.recording_open);
  EXPECT_THAT(TakeStates(first), Each("0 Healthy"));

  const WallSeconds struck = Now();
  first.TurnReadOnly();
  Record(footage.plan.GroupTime());
  EXPECT_THAT(TakeStates(first), ElementsAre("1 Write error"));

  Record(footage.plan.GroupTime());
  EXPECT_THAT(FilesBelow(second.Path(), ".ps"), Not(IsEmpty()));
  EXPECT_EQ(Value(TakeLog(), Contains(HasSubstr("psfile write error"))), strike.recording_open);
  VerifyAll([&](const standin::Camera& camera, WallSeconds time) {
    const bool at_hand = time >= struck - footage.plan.GroupTime() && time < struck;
    return !at_hand || !strike.loses_group.at(&camera - footage.plan.cameras.data());
  });
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, ADriveTurningReadOnly, ValuesIn(kStrikes));

// With both drives gone from their mount points, nothing can be recorded. The drive that comes back
// takes the next group, without waiting for the minute's report to find it well.
TEST_F(DriveFaults, ADriveIsUsedAgainAsSoonAsItIsMountedAgain) {
  Record(1min);
  footage.ExcuseLosses(true);
  first.Detach();
  second.Detach();
  Record(kUntilEveryFileIsNew);  // the next report falls at 540 s
  EXPECT_THAT(TakeStates(first), Contains("1 Get disk space error"));
  EXPECT_THAT(first.Strays(), IsEmpty());
  EXPECT_THAT(second.Strays(), IsEmpty());

  first.Repair();
  const WallSeconds healed = Now();
  Record(2 * footage.plan.GroupTime());
  EXPECT_TRUE(HasRecordingAfter(first, healed - 1s));  // opened with the next group, at `healed`
  EXPECT_THAT(TakeStates(first), ElementsAre("0 Healthy"));
  EXPECT_THAT(second.Strays(), IsEmpty());
  footage.ExcuseLosses(false);
}

TEST_F(DriveFaults, WhenAllAreFullOfBookmarkedFootageRecordingPausesAndNothingIsDeleted) {
  const WallSeconds end = kTestEpoch + footage.plan.length;
  host->Configure(xml::Message(
      CasesXml(BookmarkXml("a", 1, kTestEpoch, end) + BookmarkXml("b", 2, kTestEpoch, end))));
  Record(kUntilEveryFileIsNew);
  TakeStates(first);

  const auto fill_both = [&] {
    first.Fill();
    second.Fill();
  };
  StrikeInMidWrite(1, fill_both, kUntilEveryFileIsNew - 20s);
  EXPECT_THAT(TakeStates(first), ElementsAre("1 Recording Not Possible"));

  second.Repair();
  footage.ExcuseLosses(true);
  Record(1min);
  footage.ExcuseLosses(false);
  Record(2min);
  EXPECT_THAT(TakeStates(first), ElementsAre("0 Healthy"));
  EXPECT_THAT(TakeStates(second),
              ElementsAre("0 Healthy", "1 Recording Not Possible", "0 Healthy"));
  ExpectEveryWrittenFrame(/*after_failed_writes=*/true);
}

}  // namespace
}  // namespace brask::tovak
