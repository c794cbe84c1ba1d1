// The storage manager, through the built library.

#include "container/ps_file.h"
#include "support/storage_xml.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using standin::Camera;
using std::chrono::days;

class Storage : public SystemTest {
 protected:
  // Ages count back from kTestEpoch, not from the simulated clock's present time. The path
  // returned is relative to `drive`, in the form that Left gives, so the two can be compared.
  std::string Put(std::chrono::seconds age, std::uint32_t stream) {
    return PutRecording(drive, kTestEpoch - age, stream);
  }
  std::vector<std::string> Left() const { return FilesBelow(drive, ".ps"); }

  void Update(const std::string& children, const std::string& attributes = "") {
    // The raw string ends in a space, so that `attributes` continues the same Storage tag.
    host->Configure(R"(<Qarv Delta="1"><Storage ID="327680" )" + attributes + ">" + children +
                    "</Storage></Qarv>");
  }

  // Covers the recording that device 1 made `age` ago.
  void Bookmark(std::chrono::seconds age) {
    const WallSeconds time = kTestEpoch - age;
    host->Configure("<Qarv>" + CasesXml(BookmarkXml("b", 1, time, time)) + "</Qarv>");
  }

  // Answers the posts that the request caused.
  std::vector<std::string> Reserve(const char* guid, int gb) {
    // Throws away what was posted before, so that the answer holds only what followed this
    // request.
    TakeXml();
    host->SendStatus(Format(R"(<Qarv><Storage ID="327680"><Reservation GUID="%s" Command="4" )"
                            R"(ReserveGB="%d"/></Storage></Qarv>)",
                            guid, gb));
    return TakeXml();
  }

  std::string NextReport() {
    TakeXml();
    Advance(60s);
    const auto posts = TakeXml();
    // The last post is the newest; an empty string means that nothing was posted within the
    // minute.
    return posts.empty() ? "" : posts.back();
  }
};

TEST_F(Storage, AFullDriveMakesRoomOldestFirstAroundWhatIsProtected) {
  // Camera 2's rule of 7 days covers its recording of 6 days but no longer the one of 8.
  const Camera cameras[] = {{.device = 1}, {.device = 2, .retention_days = 7}};
  const auto bookmarked = Put(days{9}, 0x00030180);
  Put(days{8}, 0x00030200);
  const auto kept = Put(days{6}, 0x00030200);
  Put(days{5}, 0x00030180);
  const auto youngest = Put(days{4}, 0x00030180);
  // Five recordings of 1024 MB fill the 5 GB exactly, so whatever comes next needs a deletion.
  machine.SetDrive(drive, {.capacity_gb = 5, .megabytes_per_recording = 1024});
  Start();
  host->Configure(standin::ConfigurationXml(cameras));
  Bookmark(days{9});

  // No deletion could make 100'000 GB fit in 5, so the refusal must come without the loss of a
  // single file.
  EXPECT_THAT(Reserve("huge", 100'000),
              ElementsAre(HasSubstr("Recording Not Possible"), HasSubstr(R"(ReserveGB="0")")));
  EXPECT_THAT(Left(), SizeIs(5));

  EXPECT_THAT(Reserve("job", 1), ElementsAre(HasSubstr("Healthy"), HasSubstr(drive)));
  for (int n = 0; n < 2; ++n) host->SendFrame(cameras[0].MakeFrame(NowMs() + n, TOVAK_FRAME_I, 99));
  host->Sync();
  const std::string open = "2025/06/02/10/0000-00030180.ps";
  // The recordings of 8 and 5 days went, the oldest two that neither the bookmark nor camera 2's
  // rule keeps. The file being written weighs 1 GB like the others: four files use 4 GB, and the
  // last one is held for "job".
  EXPECT_THAT(Left(), ElementsAre(bookmarked, kept, youngest, open));

  // Deleting the youngest would not make room beside the two reservations.
  EXPECT_THAT(Reserve("more", 1), Contains(HasSubstr(R"(ReserveGB="0")")));
  EXPECT_THAT(Left(), ElementsAre(bookmarked, kept, youngest, open));
}

TEST_F(Storage, TheSweepExpiresMeasuresBookmarksAndCleansUp) {
  // Camera 1's -2 goes out as an expiration of type 2 with 2 days. Camera 2 has no retention and
  // so gets no Expiration element, which is why its recording of 4 days stays.
  const Camera cameras[] = {{.device = 1, .retention_days = -2}, {.device = 2}};
  Put(days{400}, 0x00030100);
  const auto bookmarked = Put(days{5}, 0x00030100);
  const auto without_rule = Put(days{4}, 0x00030280);
  // Removes the recording but leaves the ".psi" file that Put made beside it, an orphan for the
  // clean-up to find.
  fs::remove(drive + Put(days{3}, 0x00030280));
  const auto young = Put(days{1}, 0x00030100);
  Start();
  host->Configure(standin::ConfigurationXml(cameras));
  Bookmark(days{5});

  Sweep();
  EXPECT_THAT(Left(), ElementsAre(bookmarked, without_rule, young));
  // One for each recording left: the orphan's and the expired recording's are gone.
  EXPECT_THAT(FilesBelow(drive, ".psi"), SizeIs(3));
  // 400 days before June 2025 lies in 2024, so the emptied folders of the expired recording must
  // go too.
  EXPECT_FALSE(fs::exists(drive + "2024"));
  EXPECT_THAT(TakeXml(), Contains(R"(<?xml ?><Qarv><Cases ID="327680"><Case ID="case">)"
                                  R"(<Bookmark ID="b" SizeKB="3" /></Case></Cases></Qarv>)"));
}

// A clock set right long after the start, say by a time server, makes the open recordings look
// expired and, while they are small, like leftovers.
TEST_F(Storage, AJumpOfTheClockLeavesTheRecordingsBeingWritten) {
  const Camera cameras[] = {{.device = 1, .retention_days = -2}, {.device = 2}};
  Start();
  host->Configure(standin::ConfigurationXml(cameras));
  // With the 100 s passed to Sweep below this makes 300 s, the step by which Sweep normally lets
  // the first sweep fall due. The clock thus jumps after the recordings are opened but before any
  // sweep has run.
  Advance(200s);
  const auto send = [&] {
    for (const Camera& camera : cameras) {
      host->SendFrame(camera.MakeFrame(NowMs(), TOVAK_FRAME_I, 1));
    }
  };
  for (int n = 0; n < 2; ++n) send();
  host->Sync();
  const auto open = Left();
  ASSERT_THAT(open, SizeIs(2));
  // Small files are half of the case: larger ones would not look like leftovers, and the test
  // would prove less than it says.
  for (const auto& path : open) ASSERT_LT(fs::file_size(drive + path), 2048U);

  machine.clock.SetWall(machine.clock.Wall() + days{10});
  Sweep(100s);
  send();
  Stop();
  EXPECT_EQ(Left(), open);
  for (const auto& path : open) {
    SPsFile file;
    ASSERT_EQ(PsFileOpen(file, drive + path), PsResult::kOk);
    // Two frames were sent before the jump and one after. The third begins a new group, which
    // brings the second into the file, but is not counted there itself; nor does it open another
    // recording, as the comparison above shows.
    EXPECT_EQ(PsFileGetFrameCount(file, kPsWholeRecording), 2U) << path;
  }
}

TEST_F(Storage, SettingsAndBookmarksSurviveARestartAndATornSave) {
  Start();
  Update(GlobalRuleXml(-1), R"(FSCleanupRemoves="0")");
  Bookmark(days{5});
  Stop();
  const std::string saved = ReadFile("tovak.xml");

  // Lengths at which a save may break off: nothing written, before the root, before the bookmarks,
  // and one character short, since "</Qarv>" has seven characters and 6 leaves out the final '>'.
  // None may be taken in place of the complete "tovak.xml".
  for (const std::size_t written :
       {std::size_t{0}, saved.find("<Qarv"), saved.find("<Cases"), saved.find("</Qarv>") + 6}) {
    WriteFile("tovak.xml.pending", saved.substr(0, written));
    // Laid down again in each round, because the sweep of the round before deleted the recording
    // of 4 days.
    const auto bookmarked = Put(days{5}, 0x00030180);
    Put(days{4}, 0x00030180);
    const auto orphan = Put(2h, 0x00030180);
    fs::remove(drive + orphan);

    Start();
    Sweep();
    Stop();
    // Both halves of the saved state show here: the rule still deletes the recording of 4 days,
    // and the bookmark still keeps the older one.
    EXPECT_THAT(Left(), ElementsAre(bookmarked)) << written;
    // The orphaned ".psi" file stays only if FSCleanupRemoves="0" was loaded again; in the sweep
    // test without it, such a file goes.
    EXPECT_TRUE(fs::exists(drive + orphan + 'i')) << written;
    EXPECT_EQ(ReadFile("tovak.xml"), saved) << written;
  }
}

TEST_F(Storage, DriveAlarmsComeAndGo) {
  Start();
  EXPECT_THAT(NextReport(),
              HasSubstr(R"(SizeGB="1000" FreeGB="1000" Alarm="0" Message="Healthy")"));

  // The simulated machine still knows the drive, but MeasureDrive opens the real directory and
  // fails.
  fs::rename(drive, scratch / "unplugged");
  EXPECT_THAT(NextReport(), HasSubstr(R"(Alarm="1" Message="Get disk space error")"));
  // A lasting alarm is told once: the next report names the drive without repeating it.
  EXPECT_THAT(NextReport(), AllOf(HasSubstr(drive), Not(HasSubstr("Alarm="))));

  fs::rename(scratch / "unplugged", drive);
  WriteFile(drive + "tovak/foreign", "");
  EXPECT_THAT(NextReport(), HasSubstr(R"(Alarm="1" Message="Write error")"));

  fs::remove(drive + "tovak/foreign");
  // Reserve does not move the clock, so the alarm still stands although its cause has just been
  // removed, and the request is refused.
  EXPECT_THAT(Reserve("job", 1), Contains(HasSubstr(R"(ReserveGB="0")")));
  Update("<Drive Name='/gone/'/>");
  EXPECT_THAT(TakeXml().back(), HasSubstr(R"(Name="/gone/" Alarm="1")"));
  // Again no time has passed, only a setting has changed, and the request refused above is now
  // granted.
  EXPECT_THAT(Reserve("job", 1), ElementsAre(HasSubstr("Healthy"), HasSubstr(R"(ReserveGB="1")")));
}

TEST_F(Storage, IscsiAndPreparedDrivesJoinTheSettingsAndTakeReservations) {
  const std::string iscsi = scratch / "iscsi";
  const std::string prepared = scratch / "prepared";
  // Sizes of 3000 and 2000 GB beside the fixture's 1000 let the answers below show which drive was
  // chosen. The directories must exist, since measuring opens them.
  for (const auto& [path, gb] : {std::pair{iscsi, 3000U}, {prepared, 2000U}}) {
    fs::create_directory(path);
    machine.SetDrive(path + '/', {.capacity_gb = gb});
  }
  Start();
  host->Configure(Format(R"(<Qarv>
      <Archives ID="3735552"><Portal><Target ID="3" Enabled="1"><Partition MountPoint="%s"/>
      </Target></Portal></Archives>
      <Storage ID="3604480"><Disk><Drives><Drive Name="%s"/></Drives></Disk></Storage></Qarv>)",
                         iscsi.c_str(), prepared.c_str()));
  // The iSCSI drive is larger, but its target has not reported a status yet, so the prepared drive
  // takes the reservation. Once the status arrives below, the larger one is chosen.
  EXPECT_THAT(Reserve("a", 1), ElementsAre(HasSubstr(prepared + "/quillomarsk")));
  // Both drives were configured without a final '/', and the settings store them with one.
  EXPECT_THAT(ReadFile("tovak.xml"), AllOf(HasSubstr(iscsi + '/'), HasSubstr(prepared + '/')));

  host->SendStatus(R"(<Qarv><Archives ID="3735552"><Portal><Target ID="3" Status="0"/></Portal>
                      </Archives></Qarv>)");
  EXPECT_THAT(Reserve("b", 1), ElementsAre(HasSubstr(iscsi + "/quillomarsk")));
}

}  // namespace
}  // namespace brask::tovak
