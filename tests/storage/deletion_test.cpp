// Everything that deletes: making room, the sweep and the clean-up.

#include <climits>
#include <future>
#include <thread>

#include "storage/cleanup.h"
#include "storage/storage_fixture.h"
#include "support/listing_fault.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using std::chrono::days;
using std::chrono::seconds;

// In decimal this is 196608, the ID that the Devices elements below use.
constexpr std::uint32_t kSystem = 0x00030000;
constexpr std::uint32_t kCamera = 0x00030100;   // Input 0 of device 1.
constexpr std::uint32_t kEncoder = 0x00030180;  // Encoder 0 of device 1.
constexpr std::uint32_t kOtherEncoder = 0x00030280;

class Deletion : public StorageTest {
 protected:
  Deletion() { Start(); }

  // Writes a recording that started this long before the present of the injected clock; a negative
  // age puts it ahead. The recording lasts 300 seconds. The name returned is relative to the
  // drive, so callers put the drive in front of it.
  std::string Put(seconds age, std::uint32_t stream = kEncoder) {
    return PutRecording(drive, eventer.clock.WallInSeconds() - age, stream);
  }
  std::vector<std::string> Left() const { return FilesBelow(drive, ".ps"); }

  // LoadCases replaces the earlier set, so each call leaves one bookmark, on device 1. Two empty
  // times move it to the epoch, where it covers none of these recordings.
  void Bookmark(WallSeconds start, WallSeconds end) {
    storage->LoadCases(Xml(CasesXml(BookmarkXml("b", 1, start, end))));
  }

  // A positive number of days keeps recordings for at least that long (kind 1), a negative one
  // deletes them after it (kind 2). Removing the source first forgets the old rules of the system.
  // Adding it last tells the storage that the new ones are complete, and until then nothing of
  // that system is deleted.
  void SetCameraRule(int rule) {
    storage->RemoveExpirationSource(kSystem);
    storage->SetStreamExpiration(InputKey{kCamera}, rule < 0 ? 2 : 1, std::abs(rule));
    storage->AddExpirationSource(kSystem);
  }

  // Each deletes one recording, or all that it may, to make room.
  std::string FreeOne() { return Choose(100 - static_cast<int>(Left().size()) + 1); }
  // Each recording takes one of the drive's 100 GB, so 100 are free only when none is left.
  void FreeAll() { Choose(100); }

  // Runs a sweep and its clean-up to the end. Answers their log. The sweeper thread knows nothing
  // of the injected clock, so a real one bounds the wait for a sweep that never ends.
  std::vector<std::string> Sweep() {
    // Drops older lines. The closing line of an earlier clean-up would otherwise end the wait at
    // once.
    log.Take();
    EXPECT_TRUE(storage->StartSweeper(reservations));
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The clean-up runs after the sweep on the same thread, so its closing line shows that both
    // are done.
    while (lines.empty() || !lines.back().starts_with("25 fs-cleanup - elapsed")) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "The clean-up never ended. The sweep logged:\n"
                      << testing::PrintToString(lines);
        break;
      }
      std::this_thread::yield();
      for (auto& line : log.Take()) lines.push_back(std::move(line));
    }
    storage->StopSweeper();
    return lines;
  }

  // Which of the two ways of deleting take the recording that `put` writes.
  enum Taken { kNever, kForRoom, kBySweep, kByBoth };
  // The kinds are bits: 1 for room and 2 for the sweep make 3 for both. `put` runs once for each
  // way, since the first may have deleted what it wrote.
  Taken WhatTakes(const std::function<void()>& put) {
    int taken = kNever;
    for (const Taken way : {kForRoom, kBySweep}) {
      put();
      way == kForRoom ? FreeAll() : void(Sweep());
      if (Left().empty()) taken |= way;
      // Clears what was spared, index files included, so that the next way starts on an empty
      // drive. This relies on the recordings being from 2025.
      fs::remove_all(drive + "2025");
    }
    return static_cast<Taken>(taken);
  }
};

TEST_F(Deletion, FollowsTheRetentionRules) {
  const seconds week = days{7} + 300s;  // A recording of this age ended a week ago.
  // Room heeds the rules that keep, the sweep those that delete. With 30 and -7, a recording of
  // over a week goes by the sweep but not for room. Where both rules are of one kind, 7 and 30
  // keep for 7 days, while -7 and -30 delete after 30. At exactly a week a recording is still kept
  // and not yet expired; one second more changes both. The huge day counts must not overflow.
  const struct {
    int global;
    int camera;
    std::uint32_t stream;
    seconds age;
    Taken taken;
  } cases[] = {
      {0, 0, kCamera, 0s, kForRoom},          {0, 7, kCamera, week, kNever},
      {0, 7, kCamera, week + 1s, kForRoom},   {0, 7, kCamera + 1, 1h, kForRoom},
      {0, 7, kEncoder, 1h, kForRoom},         {0, -7, kCamera, week, kForRoom},
      {0, -7, kCamera, week + 1s, kByBoth},   {0, -7, kEncoder, week * 2, kForRoom},
      {0, -7, 0x00040100, week * 2, kNever},  // Of a system whose rules have not arrived.
      {7, 0, kEncoder, week, kNever},         {7, 30, kCamera, week + 1s, kForRoom},
      {30, -7, kCamera, week + 1s, kBySweep}, {-7, 0, kEncoder, week, kForRoom},
      {-7, 30, kCamera, week + 1s, kBySweep}, {-7, -30, kCamera, week + 1s, kForRoom},
      {36500, 0, kEncoder, week, kNever},     {-36500, INT_MAX, kCamera, week, kNever},
      {0, -INT_MAX, kCamera, week, kForRoom},
  };
  for (const auto& c : cases) {
    Update(GlobalRuleXml(c.global));
    SetCameraRule(c.camera);
    EXPECT_EQ(WhatTakes([&] { Put(c.age, c.stream); }), c.taken) << "case " << &c - cases;
  }
}

TEST_F(Deletion, AStreamFollowsTheRuleOfTheInputThatItRecords) {
  // Kind 2 with one day: recordings of this input expire after a day. The other two inputs keep
  // for 30 days and expire after 30, so each binding below gives a different outcome for the same
  // three-day-old recording.
  storage->SetStreamExpiration(InputKey{kCamera}, 2, 1);
  storage->SetStreamExpiration(InputKey{kCamera + 5}, 1, 30);
  storage->SetStreamExpiration(InputKey{kCamera + 5}, 1, -1);  // Ignored.
  storage->SetStreamExpiration(InputKey{kCamera + 6}, 2, 30);
  storage->AddExpirationSource(kSystem);
  const auto put = [&] { Put(days{3}, kCamera); };

  EXPECT_EQ(WhatTakes(put), kByBoth);  // The sweep looks back as far as the shortest rule says.
  // The recording keeps its stream id, but its rule is now looked up under the other input, which
  // keeps it for 30 days.
  storage->BindStreamExpiration(StreamId{kCamera}, InputKey{kCamera + 5});
  EXPECT_EQ(WhatTakes(put), kNever);
  storage->BindStreamExpiration(StreamId{kCamera}, InputKey{kCamera + 6});
  EXPECT_EQ(WhatTakes(put), kForRoom);
  // Removing the source also drops the binding. Had it stayed, the stream would still point at an
  // input that no longer has a rule, and the sweep would spare the recording.
  SetCameraRule(-1);
  EXPECT_EQ(WhatTakes(put), kByBoth);
  storage->RemoveExpirationSource(kSystem);  // Configured again, now without a rule.
  storage->AddExpirationSource(kSystem);
  EXPECT_EQ(WhatTakes(put), kForRoom);
}

// Stream ids and keys leave out the bits of a "Devices" ID beside the system's.
TEST_F(Deletion, ADevicesIdWithFurtherBitsNamesTheSystemOfItsOwnBits) {
  const std::uint32_t system = kSystem | 0x01000000;
  const auto put = [&] { Put(days{3}, kCamera); };
  storage->RemoveExpirationSource(system);
  storage->SetStreamExpiration(InputKey{kCamera}, 2, 1);
  // The source arrives as 0x01030000, while the rule was set under a key of 0x00030000. Both must
  // mean the same system for the recording to be released.
  storage->AddExpirationSource(system);
  EXPECT_EQ(WhatTakes(put), kByBoth);
  storage->RemoveExpirationSource(system);  // Configured again, now without a rule.
  storage->AddExpirationSource(system);
  EXPECT_EQ(WhatTakes(put), kForRoom);
}

TEST_F(Deletion, SparesWhatABookmarkCovers) {
  Update(GlobalRuleXml(-1));
  // A bookmark that starts at the recording's last second, 300, still covers it; at 301 it does
  // not. Before the recording there is a margin: an end 119 seconds ahead of its start covers it,
  // 120 does not. Another device or another context is not covered, and an end at the largest
  // 64-bit time must not wrap around.
  const struct {
    seconds start;  // Both from the start of the recording.
    seconds end;
    std::uint32_t stream;
    Taken taken;
  } cases[] = {
      {300s, 1h, kEncoder, kNever},
      {301s, 1h, kEncoder, kByBoth},
      {-1h, -119s, kEncoder, kNever},
      {-1h, -120s, kEncoder, kByBoth},
      {0s, 1s, kOtherEncoder, kByBoth},
      {0s, 1s, 0x10030180, kByBoth},
      {0s, FromEpochSeconds(INT64_MAX) - kTestEpoch, kEncoder, kNever},
  };
  for (const seconds age : {seconds{days{2}}, days{2} + 1s}) {  // At either end of an hour.
    for (const auto& c : cases) {
      Bookmark(kTestEpoch - age + c.start, kTestEpoch - age + c.end);
      EXPECT_EQ(WhatTakes([&] { Put(age, c.stream); }), c.taken) << "case " << &c - cases;
    }
  }

  // The seconds of a name run to 99, so a recording can start after its hour has ended.
  const std::string late = "2025/05/31/09/5999-00030180.ps";
  // 59 minutes and 99 seconds after 09:00 is 10:00:39, hence the 39 seconds past the full hour.
  const WallSeconds late_start = kTestEpoch - days{2} + 39s;
  Bookmark(late_start + 300s, late_start + 1h);
  // Written by hand to get that name. Its 2048 bytes are one more than the size that the clean-up
  // test below reports as empty.
  EXPECT_EQ(WhatTakes([&] {
              WriteFile(drive + late, std::string(2048, 'x'));
              WriteFile(drive + late + 'i', "i");
            }),
            kNever);
}

TEST_F(Deletion, ABookmarkInAnyContextCoversTheSequenceOfItsDevice) {
  Update(GlobalRuleXml(-1));
  // The bookmark names context 2 of device 1. The sequence 0x000301FF belongs to no such context
  // and is covered all the same, while the encoder of the same device and the sequence of device 2
  // are not.
  storage->LoadCases(Xml(CasesXml(R"(<Bookmark ID="b" Start="0" End="2147483647">
      <Devices ID="196608"><Device Number="1"><Context Number="2"><Video/></Context></Device>
      </Devices></Bookmark>)")));
  EXPECT_EQ(WhatTakes([&] { Put(days{2}, 0x000302FF); }), kByBoth);
  EXPECT_EQ(WhatTakes([&] { Put(days{2}, kEncoder); }), kByBoth);
  EXPECT_EQ(WhatTakes([&] { Put(days{2}, 0x000301FF); }), kNever);
}

TEST_F(Deletion, ReadsOnlyCompleteBookmarksAndReportsTheirSizes) {
  // Four bookmarks count. The case with a blank ID and the bookmark without an end are dropped,
  // and "z two" is cut to "z" at the space. A context without video or audio in it covers nothing.
  storage->LoadCases(Xml(R"(<Cases>
      <Case ID=" "><Bookmark ID="nameless" Start="0" End="1"/></Case>
      <Case ID="z two"><Bookmark ID="endless" Start="0"/>
        <Bookmark ID="audio" Start="0" End="2147483647"><Devices ID="196608"><Device Number="1">
          <Context Number="2"><Audio/></Context><Context Number="3"/></Device></Devices></Bookmark>
        <Bookmark ID="bare" Start="0" End="2147483647"/></Case>
      <Case ID="a">)" + BookmarkXml("one", 1, kTestEpoch - 2h, kTestEpoch) +
                         BookmarkXml("two", 1, kTestEpoch, kTestEpoch) + "</Case></Cases>"));
  // A recording with its index comes to 3 KB, and this one has 1 KB of metadata as well. Bookmark
  // "one" covers it and the next: 4 + 3 = 7. "two" covers just the next: 3. "audio" covers the one
  // of context 2: 3. The total of 10 counts the shared recording once, and the one of context 3 is
  // in no bookmark.
  WriteFile(drive + Put(1h) + 'm', std::string(1024, 'm'));
  Put(0s);
  Put(1h, 0x20030180);
  Put(1h, 0x30030180);
  Put(-2h);  // Named after the present, so the clock was set back: the sweep stops before it.

  EXPECT_THAT(Sweep(), IsSupersetOf({"25 Sweeper - calculating size for 4 bookmarks.",
                                     "25 Sweeper - completed in 0.000000 seconds "
                                     "(files:4/expired:0)[bookmarked:3/size:10]."}));
  // The cases come sorted by ID, though "z" was loaded first. A bookmark that covers nothing is
  // reported with a size of 0.
  EXPECT_THAT(eventer.TakeStatus(),
              ElementsAre(R"(<?xml ?><Qarv><Cases ID="327680"><Case ID="a">)"
                          R"(<Bookmark ID="one" SizeKB="7" /><Bookmark ID="two" SizeKB="3" />)"
                          R"(</Case><Case ID="z"><Bookmark ID="audio" SizeKB="3" />)"
                          R"(<Bookmark ID="bare" SizeKB="0" /></Case></Cases></Qarv>)"));
}

TEST_F(Deletion, InTheRepeatedHourBothTimesMustAllowIt) {
  SetTimeZone(kCentralEurope);
  // In UTC this is 00:30. The name says 02:30, which is just as true an hour later, at 01:30 UTC,
  // so the storage cannot tell the two apart.
  const WallSeconds first = FromEpochSeconds(1761438600);  // 26 October 2025, 02:30 summer time.
  const auto put = [&] { PutRecording(drive, first, kEncoder); };
  eventer.clock.SetWall(first + days{2});
  Update(GlobalRuleXml(-1));
  // A bookmark at either of the two times protects the recording. Half an hour in, it lies past
  // the end of the earlier reading and over two minutes before the later one, so it covers
  // neither.
  for (const auto& [shift, taken] : {std::pair{0min, kNever}, {30min, kByBoth}, {60min, kNever}}) {
    Bookmark(first + shift, first + shift);
    EXPECT_EQ(WhatTakes(put), taken) << shift.count();
  }

  Bookmark({}, {});
  // By the earlier reading the recording ended 25 hours ago, by the later one exactly 24. The
  // later is not yet past one day, so the sweep must wait. Under the opposite rule the same
  // reading still keeps it, until one more second has gone by.
  eventer.clock.SetWall(first + 25h + 300s);
  EXPECT_EQ(WhatTakes(put), kForRoom);
  Update(GlobalRuleXml(1));
  EXPECT_EQ(WhatTakes(put), kNever);
  eventer.clock.Advance(1s);
  EXPECT_EQ(WhatTakes(put), kForRoom);
}

TEST_F(Deletion, LeavesWhatIsNotCertainlyARecording) {
  Update(GlobalRuleXml(-1));
  // Each path breaks one part of the naming: no stream id, a zero id, minute 60, a further dot, 30
  // February, missing padding, hour 24, no hour directory, a five-digit year. The last one must
  // stay last, because WhatTakes clears just "2025" and leaves it on the drive.
  for (const char* path : {"2025/01/01/00/0000-notes.ps", "2025/01/01/00/0000-00000000.ps",
                           "2025/01/01/00/6000-00030180.ps", "2025/01/01/00/0000-00030180.old.ps",
                           "2025/02/30/00/0000-00030180.ps", "2025/1/1/0/0000-00030180.ps",
                           "2025/01/01/24/0000-00030180.ps", "2025/01/01/0000-00030180.ps",
                           "02025/01/01/00/0000-00030180.ps"}) {
    EXPECT_EQ(WhatTakes([&] { WriteFile(drive + path, "x"); }), kNever) << path;
  }
}

// Of equal times, the drive that comes first goes first.
TEST_F(Deletion, RoomIsMadeOldestFirstAcrossDrivesOfAnyDepth) {
  // It starts ten minutes ahead and ends just as the clock, moved on by 15 minutes, reaches its
  // last second.
  const auto newest = Put(-10min);
  Put(5h - 10min);
  Put(5h);
  WriteFile(drive + Put(days{400} - 1s) + 'm', "m");
  PutRecording(deep_drive, kTestEpoch - days{400}, kEncoder);
  PutRecording(deep_drive, kTestEpoch - 5h, kEncoder);
  eventer.clock.Advance(15min);
  // As many GB as each drive has recordings, so both are full, and a request for one GB costs one
  // recording.
  capacity_gb = {{drive, 4}, {deep_drive, 2}};
  Prepare(deep_drive);

  // The ages decide: 400 days, a second less, the two of five hours with the first drive ahead,
  // then ten minutes later.
  for (const std::string& expected : {deep_drive, drive, drive, deep_drive, drive}) {
    ASSERT_EQ(Choose(1), expected);
    // Takes back the room just made, so that the drive is full again and the next call must delete
    // once more.
    --capacity_gb[expected];
  }
  EXPECT_THAT(FilesBelow(drive), ElementsAre(newest, newest + 'i'));
  EXPECT_FALSE(fs::exists(drive + "2024"));
  // Emptied directories go up to the drive's root, which itself stays.
  EXPECT_TRUE(fs::is_empty(deep_drive));
  EXPECT_EQ(Choose(1), drive);  // The present hour is reached too.
}

// Where a search over some drives left off says nothing of what is older on the others.
TEST_F(Deletion, RoomIsMadeOldestFirstOnEachDriveWhateverWasSearchedBefore) {
  Put(20h);
  PutRecording(deep_drive, kTestEpoch - 30h, kEncoder);
  const auto newer = PutRecording(deep_drive, kTestEpoch - 20h + 10min, kEncoder);
  capacity_gb = {{drive, 1}, {deep_drive, 2}};
  Prepare(deep_drive);

  // Reserving the whole capacity of a drive rules it out, so this search works on the other one
  // alone and gets as far as 20 hours ago. If the second search went on from there, it would miss
  // the recording of 30 hours and take the newer one.
  reservations.Add({"job", deep_drive, 2});
  ASSERT_EQ(Choose(1), drive);
  EXPECT_THAT(Left(), IsEmpty());
  reservations.Remove("job");
  reservations.Add({"job", drive, 1});
  ASSERT_EQ(Choose(1), deep_drive);
  EXPECT_THAT(FilesBelow(deep_drive, ".ps"), ElementsAre(newer));
}

// A clock that was set back leaves recordings named after the present. They were made before it
// went back, so they are older than any recording made since.
TEST_F(Deletion, RoomIsMadeFromWhatWasRecordedBeforeTheClockWasSetBack) {
  Put(2h);
  const auto newer = Put(1h);
  eventer.clock.SetWall(eventer.clock.Wall() - days{400});
  const auto open = Put(0s);
  // A reservation under a recording's path marks it as being written and so keeps it from
  // deletion. Its room is booked on another drive name, so it does not change the sums here.
  reservations.Add({drive + open, "elsewhere", 1});
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(open, newer));
}

TEST_F(Deletion, NothingGoesForRoomThatCannotBeMade) {
  const auto open = Put(3h);
  Put(2h);
  const auto newest = Put(1h);
  reservations.Add({drive + open, drive, 1});
  // With a limit of 90 percent and one GB reserved, not even an emptied drive could offer 90. The
  // storage must see this before it deletes anything. 88 is within reach, so that request does
  // begin to delete.
  Update("<Drive Name='" + drive + "' Percent='90'/>");
  EXPECT_EQ(Choose(100'000), "");
  EXPECT_EQ(Choose(90), "");
  EXPECT_THAT(Left(), SizeIs(3));

  // The drive stops answering after the first deletion.
  on_measure = [&] { std::erase_if(capacity_gb, [&](auto) { return Left().size() < 3; }); };
  // One recording is lost, and still no drive is chosen, since a drive that cannot be measured
  // cannot be shown to have room.
  EXPECT_EQ(Choose(88), "");
  EXPECT_THAT(Left(), ElementsAre(open, newest));
}

TEST_F(Deletion, ARecordingThatWillNotGoIsPassedOverForTwentyMinutes) {
  const auto stubborn = Put(3h);
  const auto half_gone = Put(2h);
  Put(1h);
  // A directory with a file in it takes the place of the index, so removing the index fails.
  fs::remove(drive + half_gone + 'i');
  WriteFile(drive + half_gone + "i/obstacle", "");
  // Puts the oldest recording back at each measurement, as if its deletion had no effect.
  on_measure = [&] { PutRecording(drive, kTestEpoch - 3h, kEncoder); };
  log.Take();

  // Three recordings leave 97 free and FreeOne asks for 98, as the log below shows. Two of them
  // fail to go, so the third makes the room.
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(
      log.Take(),
      IsSupersetOf(std::vector<std::string>{
          "0 GRV GAFS:97 Desired:98", "25 GRV skipping ouf repeat for " + drive + stubborn,
          "50 remove " + drive + half_gone + "i, 39: Directory not empty",
          "0 GRV failed to rm " + drive + half_gone,
          "0 GRV skipped 0 bookmarked files, 0 at-least files, and 2 rm failures while making "
          "room."}));

  on_measure = nullptr;
  // One second short of twenty minutes both are still passed over. The next second makes them
  // candidates again.
  eventer.clock.Advance(1199s);
  EXPECT_EQ(FreeOne(), "");
  eventer.clock.Advance(1s);
  EXPECT_EQ(FreeOne(), drive);
}

// A share whose server is away for a moment lists an hour as empty. Its recordings are not known
// to be protected, so they keep their turn.
TEST_F(Deletion, AnHourThatCouldNotBeListedIsSearchedAgain) {
  const auto oldest = Put(3h);
  Put(2h);
  const auto newest = Put(1h);
  {
    // Fails the listing of the oldest recording's hour for as long as this object lives, hence the
    // block around it.
    const ListingFault away(drive + fs::path(oldest).parent_path().string(), EIO);
    EXPECT_EQ(FreeOne(), drive);
  }
  EXPECT_THAT(Left(), ElementsAre(oldest, newest));
  // The oldest goes now, although a later hour has been used in the meantime. Had the failed hour
  // been taken for an empty one, the newest would have gone.
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(newest));
}

TEST_F(Deletion, ProtectedRecordingsGetTheirTurnAsSoonAsTheProtectionEnds) {
  SetCameraRule(1);
  const auto bookmarked = Put(30h);
  // It ended 23 hours and 55 minutes ago, so the rule of one day holds it for another 300 seconds.
  const auto kept = Put(24h, kCamera);
  Put(2h, kOtherEncoder);
  Bookmark(kTestEpoch - 30h, kTestEpoch - 30h);
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(log.Take(), Contains("0 GRV skipped 1 bookmarked files, 1 at-least files, and 0 rm "
                                   "failures while making room."));
  EXPECT_EQ(FreeOne(), "");
  eventer.clock.Advance(1s);
  log.Take();
  EXPECT_EQ(FreeOne(), "");  // While recording stays impossible, what was passed over is not told.
  EXPECT_THAT(log.Take(), Not(Contains(StartsWith("0 GRV skipped"))));

  // The search now rests in a later hour, which has nothing more to give.
  const auto open = Put(0s, kOtherEncoder);
  FullReport();
  reservations.Add({drive + open, "elsewhere", 1});
  // With the second from before, 302 seconds have passed, and the recording under the one-day rule
  // is now just over a day past its end. The bookmarked one is older but still protected.
  eventer.clock.Advance(301s);
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(bookmarked, open));

  Bookmark({}, {});
  // Loading new bookmarks sends the search back to the older hours it had left behind.
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(open));

  Put(3h);
  // A change of the global rule works both ways at once: 30 days protect the new recording, and 0
  // releases it without any time passing.
  Update(GlobalRuleXml(30));
  EXPECT_EQ(FreeOne(), "");
  Update(GlobalRuleXml(0));
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(open));
}

TEST_F(Deletion, AFullDriveIsSearchedOnceASecondUnlessARecordingCloses) {
  const auto open = Put(10s);
  reservations.Add({drive + open, "elsewhere", 1});
  EXPECT_EQ(FreeOne(), "");
  Put(0s);  // Only another search would see it.
  EXPECT_EQ(FreeOne(), "");
  eventer.clock.Advance(1s);
  EXPECT_EQ(FreeOne(), drive);

  EXPECT_EQ(FreeOne(), "");
  // Dropping the reservation stands for a recording that closes. The clock does not move here, so
  // this alone must cause the new search.
  reservations.Remove(drive + open);
  EXPECT_EQ(FreeOne(), drive);

  // The present hour may gain a recording that can go at any moment, however protected it was.
  Bookmark(kTestEpoch, kTestEpoch + 1h);
  const auto bookmarked = Put(0s);
  EXPECT_EQ(FreeOne(), "");
  Put(0s, kOtherEncoder);
  // The bookmark protects the first recording for long, but its hour must not be left aside for
  // that time. A second later the search finds the unprotected one beside it.
  eventer.clock.Advance(1s);
  EXPECT_EQ(FreeOne(), drive);
  EXPECT_THAT(Left(), ElementsAre(bookmarked));
}

TEST_F(Deletion, RemovingOneRecordingStaysInsideItsOwnDrive) {
  // A drive inside another drive: a path on it begins with the names of both, and the inner one
  // must be picked.
  const std::string inner = drive + "inner/";
  Prepare(inner);
  const auto name = PutRecording(inner, kTestEpoch, kEncoder);
  PutRecording(deep_drive, kTestEpoch, kEncoder);
  // The first path is on a drive that the storage was not given. The second begins with a known
  // drive but leaves it through "..", so comparing the beginnings is not enough. The third names
  // an index, not a recording.
  for (const std::string& path :
       {deep_drive + name, drive + "../../some-where/else/2024/" + name, inner + name + 'i'}) {
    EXPECT_FALSE(storage->RemoveRecording(path)) << path;
    EXPECT_TRUE(fs::exists(path)) << path;
  }
  EXPECT_TRUE(storage->RemoveRecording(inner + name));
  EXPECT_TRUE(fs::is_empty(inner));

  PutRecording(inner, kTestEpoch, kEncoder);
  // The recording counts as removed only when its side files are gone too.
  WriteFile(inner + name + "m/obstacle", "");  // A metadata file that cannot go.
  EXPECT_FALSE(storage->RemoveRecording(inner + name));
}

TEST_F(Deletion, ASweepCoversEveryEnabledDriveAndSaysWhatItDid) {
  // With neither rules nor bookmarks the sweep ends after this line, and the clean-up still
  // follows.
  EXPECT_EQ(Sweep().front(), "25 Sweeper - no expiration rules and no bookmarks, nothing to do.");

  // Both are eight days past the rule. One file is counted and expired, so the disabled drive was
  // not even read. The elapsed time is zero because the injected clock stands still.
  const auto on_disabled = Put(days{9});
  const auto expired = PutRecording(deep_drive, kTestEpoch - days{9}, kEncoder);
  Prepare(deep_drive);
  Update(GlobalRuleXml(-1) + "<Drive Name='" + drive + "' Enabled='0'/>");
  EXPECT_THAT(Sweep(), IsSupersetOf(std::vector<std::string>{
                           "25 Sweeper - expiring all files older than Sun Jun  1 10:00:00 2025.",
                           "0 Sweeper - expiring " + deep_drive + expired,
                           "25 Sweeper - completed in 0.000000 seconds "
                           "(files:1/expired:1)[bookmarked:0/size:0].",
                           "0 fs-cleanup - vol " + deep_drive + " has no year directories"}));
  EXPECT_THAT(Left(), ElementsAre(on_disabled));
}

TEST_F(Deletion, NewProtectionHoldsAgainstASweepThatIsUnderWay) {
  const std::function<void()> protections[] = {
      [&] { Bookmark({}, kTestEpoch); },
      [&] { Update(GlobalRuleXml(30)); },
      [&] { SetCameraRule(30); },
  };
  for (const auto& protect : protections) {
    Bookmark({}, {});
    Update(GlobalRuleXml(-1));
    // Five hundred expired recordings give the sweep enough work that the protection can arrive in
    // the middle of it.
    for (int n = 0; n < 500; ++n) Put(days{2} + seconds{n});
    ASSERT_TRUE(storage->StartSweeper(reservations));
    protect();
    // Read as soon as the protection has been set. From here on the running sweep may not delete,
    // even if it chose a recording earlier.
    const auto left = Left();
    log.Take();
    // With 30 days to keep, the second sweep has nothing of its own to delete, so a difference can
    // come from the first alone.
    Update(GlobalRuleXml(30));
    Sweep();
    EXPECT_EQ(Left(), left);
  }
}

TEST_F(Deletion, AStoppedSweepDeletesNoMoreAndReportsNothing) {
  for (const int n : {0, 1, 2}) Put(days{3} + seconds{n});
  RetentionRules rules;
  rules.SetGlobal(-1);
  std::atomic<bool> stop = false;
  // Stops the sweep from inside its own log call, right at the first deletion. That makes the
  // moment exact: the recording being deleted still goes and the other two stay.
  log.on_line = [&](const std::string& line) {
    if (line.starts_with("0 Sweeper - expiring ")) stop = true;
  };
  log.Take();
  // Called directly, so it runs on this thread and needs no waiting. The bookmark is there because
  // a finished sweep would report its size.
  do_sweep({.volumes = {drive}, .rules = rules, .bookmarks = {{"case", {}}}}, stop, eventer.clock,
           eventer);
  // The callback refers to the local `stop`, while the log belongs to the fixture and outlives it.
  log.on_line = nullptr;
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("25 Sweeper - expiring all files older than "),
                                      "25 Sweeper - calculating size for 1 bookmarks.",
                                      StartsWith("0 Sweeper - expiring " + drive),
                                      "25 Sweeper - interrupted."));
  EXPECT_THAT(Left(), SizeIs(2));
  EXPECT_THAT(eventer.TakeStatus(), IsEmpty());
}

TEST(Sweeper, RunsOneSweepAtATimeAndOutlivesAnException) {
  struct : FakeEventer {
    // Holds the sweep inside its report until the test lets it go on, then fails. A promise can be
    // set just once, so a second report would throw at the first line.
    void PostXmlEvent(const std::string&, std::uint32_t) override {
      posting.set_value();
      go_on.get_future().wait();
      throw std::runtime_error("no memory");
    }
    std::promise<void> posting, go_on;
  } eventer;
  LogCapture log;
  const std::atomic<bool> removes = true;
  Sweeper sweeper(eventer, eventer.clock, removes);

  // Has a bookmark so that there is a report to make. The sweep cannot end before `go_on` is set,
  // so the next start is refused whatever the threads do. The later starts have no bookmarks and
  // make no report.
  EXPECT_TRUE(sweeper.start({.bookmarks = {{"case", {}}}}));
  EXPECT_FALSE(sweeper.start({}));
  eventer.posting.get_future().wait();
  // Lets the report throw. The loop below ends only if the sweeper survived and accepts work
  // again.
  eventer.go_on.set_value();
  while (!sweeper.start({})) std::this_thread::yield();
  EXPECT_THAT(log.Take(),
              IsSupersetOf({"0 Sweeper - still running...", "75 Sweeper failed - no memory"}));
}

TEST_F(Deletion, CleanUpReportsOrRemovesLeftoversOutsideThePresentHour) {
  const auto empty = Put(2h);
  // One byte short of 2048, the recording counts as empty, and its metadata file goes with it.
  WriteFile(drive + empty, std::string(2047, 'x'));
  WriteFile(drive + empty + 'm', "m");
  // Both lose their recording and keep an index. The first started 300 seconds ago and is an
  // orphan. The second is one second younger and may still be open, so it is left alone.
  const auto orphan = Put(300s);
  const auto maybe_open = Put(299s);
  for (const auto& path : {orphan, maybe_open}) fs::remove(drive + path);
  const auto whole = Put(1h);
  for (const char* path : {"2024/01/01", "2025/06/02/03", "2025/06/02/10", "1999"}) {
    fs::create_directories(drive + path);
  }
  const auto before = FilesBelow(drive);

  log.Take();
  // The third argument stops the clean-up before it does anything, although the fourth allows it
  // to remove.
  do_cleanup({drive}, reservations, true, true, eventer.clock);
  EXPECT_THAT(log.Take(), IsEmpty());
  // Without leave to remove, it logs the same "remove" lines but touches nothing. The ten
  // directories are two years, two months, two days and the hours 03, 08, 09 and 10. 1999 is not
  // counted. Hour 10 is empty as well, but it is the present one and so missing from the two empty
  // ones.
  do_cleanup({drive}, reservations, false, false, eventer.clock);
  EXPECT_EQ(FilesBelow(drive), before);
  EXPECT_TRUE(fs::exists(drive + "2024/01/01"));
  EXPECT_THAT(log.Take(), IsSupersetOf(std::vector<std::string>{
                              "0 fs-cleanup - remove empty dir: " + drive + "2024/01/01/",
                              "0 fs-cleanup - empty file " + drive + empty + "[2047 bytes]",
                              "0 fs-cleanup -  and file " + drive + empty + 'm',
                              "0 fs-cleanup - orphan file " + drive + orphan + 'i',
                              "25 fs-cleanup - vols:1  dirs:10[y:2, m:2, d:2, h:4]",
                              "25 fs-cleanup - empty vols:0, empty dirs:2[y:0, m:0, d:1, h:1]",
                              "25 fs-cleanup - files:5, empty files:2, orphaned files:1"}));

  do_cleanup({drive}, reservations, false, true, eventer.clock);
  EXPECT_THAT(FilesBelow(drive), ElementsAre(whole, whole + 'i', maybe_open + 'i'));
  // Removing the empty day takes its month and year along, and hour 08 goes once its empty
  // recording has been removed.
  for (const char* gone : {"2024", "2025/06/02/03", "2025/06/02/08"}) {
    EXPECT_FALSE(fs::exists(drive + gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(drive + "2025/06/02/10") && fs::exists(drive + "1999"));
}

}  // namespace
}  // namespace brask::tovak
