// Drives, settings, status reports and reservations.

#include "archiving/scanner.h"
#include "storage/reservation_commands.h"
#include "storage/storage_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

std::string Posted(const std::string& element) { return "<?xml ?><Qarv>" + element + "</Qarv>"; }

using StartUp = StorageTest;

TEST_F(StartUp, FirstStartWritesTheDefaultsAndPostsThemWithTheCapabilities) {
  Start();
  EXPECT_THAT(
      eventer.TakeSettings(),
      ElementsAre(R"(<?xml ?><Qarv Delta="0"><Storage ID="327680" Expiration="1" )"
                  R"(PreserveExpirationAudioWithVideo="0" TimeLapseSchedule="1" TimeLapse="0" )"
                  R"(ContentAge="0" FSCleanupRemoves="1" Thumbnail="2" SupportsTargetSearch="1" )"
                  R"(RecordAlarms="1"><Expiration Type="0" Days="0" /><Drive Name=")" +
                  drive + R"(" Enabled="1" Percent="100" System="0" /></Storage></Qarv>)"));
  EXPECT_THAT(ReadFile("tovak.xml"), AllOf(HasSubstr(drive), Not(HasSubstr("Thumbnail"))));
  EXPECT_THAT(eventer.TakeStatus(), IsEmpty());
  EXPECT_THAT(log.Take(), ElementsAre("25 Drive " + drive + " total 100GB free 100GB"));
}

TEST_F(StartUp, ASecondEntryDisablesTheDefaultDriveEvenAsADuplicate) {
  // Both directories lie below the scratch directory and so on one device. The second is dropped
  // as a duplicate, yet its presence makes drive 0 start disabled, as a system drive, with 90
  // percent instead of 100.
  fs::create_directories(scratch / "drives/1");
  Start();
  EXPECT_THAT(eventer.TakeSettings().back(),
              HasSubstr(drive + R"(" Enabled="0" Percent="90" System="1" /></Storage>)"));
  EXPECT_EQ(Choose(1), "");
  // Enabling sends no Percent, so the 90 stays in force: of 100 GB, a request for 90 still fits
  // and one for 91 does not.
  Update("<Drive Name='" + drive + "' Enabled='1'/>");
  EXPECT_EQ(Choose(90), drive);
  EXPECT_EQ(Choose(91), "");
}

TEST_F(StartUp, HidesOnlyDrivesThatAreKnownToBeTooSmall) {
  // 1 GB hides the drive and 2 GB lists it. For -1 the size is filed under another key, so the
  // drive cannot be measured, and a drive of unknown size stays listed.
  for (const auto& [gb, listed] : {std::pair{1, 0U}, {2, 1U}, {-1, 1U}}) {
    capacity_gb = {{gb >= 0 ? drive : "", gb}};
    Start();
    EXPECT_THAT(storage->GetDrives(DriveKinds::kAll, nullptr), SizeIs(listed)) << gb;
  }
  EXPECT_THAT(log.Take(), Contains("50 Hide drive " + drive + " - must be > 2GB capacity."));
}

TEST_F(StartUp, SettingsAndBookmarksLoadWithoutAnyDrive) {
  Start();
  Update("", "TimeLapse='7'");
  storage->LoadCases(Xml(CasesXml(BookmarkXml("b", 1, kTestEpoch - 2h, kTestEpoch))));

  ::setenv("QARV_MNT_PATH", (scratch / "lists/nothing").c_str(), 1);
  // The mount path now lies in a directory that does not exist, so this start finds no drives.
  // Settings and bookmarks must then come from what the first storage saved.
  Start();
  EXPECT_EQ(storage->GetTimeLapse(), 7);
  // The one recording fills this 1 GB drive. Room could come only from deleting it, which the
  // bookmark on device 1 forbids, so the file that remains shows that the bookmarks were loaded.
  capacity_gb[drive] = 1;
  const auto bookmarked = PutRecording(drive, kTestEpoch - 1h, 0x00030180);
  EXPECT_TRUE(Prepare(drive));
  EXPECT_EQ(Choose(1), "");
  EXPECT_THAT(FilesBelow(drive, ".ps"), ElementsAre(bookmarked));
}

using Settings = StorageTest;

TEST_F(Settings, SurviveARestartAndLeaveForeignContentAlone) {
  // What only the host's copy says of this module is never stored.
  WriteFile("tovak.xml",
            R"(<Other><Storage ID="327680" Note="n" Thumbnail="2"><Mine/></Storage></Other>)");
  Start();
  // Input 2 has no Schedule and the second Entry no LastHour or TimeLapse, so neither is kept,
  // while the empty Schedule of input 1 is. The -1 below comes out as 1.
  Update(R"(<Expiration Type="2" Days="30"/><Devices ID="196608"><Device Number="5">
              <Video><Input Number="1"><Schedule/></Input><Input Number="2"/></Video>
              <Context Number="2"><Video><Input Number="3"><Schedule>
                <Entry FirstHour="0" LastHour="9" TimeLapse="5"/><Entry FirstHour="10"/>
              </Schedule></Input></Video></Context></Device></Devices>
            <Drive Percent="75" Name=")" +
             drive + R"("/>)",
         R"(TimeLapse="4" ContentAge="60" FSCleanupRemoves="0"
            PreserveExpirationAudioWithVideo="-1")");
  const std::string posted = eventer.TakeSettings().back();
  EXPECT_EQ(posted,
            R"(<Other><Storage ID="327680" Note="n" Expiration="0" )"
            R"(PreserveExpirationAudioWithVideo="1" TimeLapseSchedule="1" TimeLapse="4" )"
            R"(ContentAge="60" FSCleanupRemoves="0"><Mine /><Expiration Type="2" Days="30" />)"
            R"(<Drive Name=")" +
                drive +
                R"(" Enabled="1" Percent="75" System="0" /><Devices ID="196608">)"
                R"(<Device Number="5"><Video><Input Number="1"><Schedule /></Input></Video>)"
                R"(<Context Number="2"><Video><Input Number="3"><Schedule><Entry FirstHour="0" )"
                R"(LastHour="9" TimeLapse="5" /></Schedule></Input></Video></Context></Device>)"
                R"(</Devices></Storage></Other>)");

  Start();
  EXPECT_EQ(eventer.TakeSettings().back(), posted);
  // The key packs the places in the document: 0x20030503 is context 2, the Devices ID 196608
  // (0x00030000), device 5 and input 3. An empty Schedule gives an empty list, which differs from
  // having no schedule.
  EXPECT_EQ(storage->GetStreamSchedule(InputKey{0x20030503}), (Schedule{{0, 9, 5}}));
  EXPECT_EQ(storage->GetStreamSchedule(InputKey{0x00030501}), Schedule{});
  EXPECT_EQ(storage->GetStreamSchedule(InputKey{0x00030502}), std::nullopt);
}

TEST_F(Settings, ValuesOutOfRangeChangeNothing) {
  Start();
  Update(GlobalRuleXml(30), "TimeLapse='4' ContentAge='60'");
  const std::string before = eventer.TakeSettings().back();
  // Each round pairs one bad child with three bad attributes, and the whole posted document must
  // stay the same. The last child also sends System='1', which must leave the drive's System at 0.
  for (const std::string& child : std::vector<std::string>{
           "<Expiration Type='1' Days='-5'/>", "<Expiration Type='2' Days='-5'/>",
           "<Expiration Type='3' Days='5'/>", "<Expiration Type='2'/>",
           "<Drive Name='" + drive + "' Percent='101'/>",
           "<Drive Name='" + drive + "' Percent='-1' Enabled='no' System='1'/>"}) {
    Update(child, "TimeLapse='-1' ContentAge='-5' FSCleanupRemoves='x'");
    EXPECT_EQ(eventer.TakeSettings().back(), before) << child;
  }
}

TEST_F(Settings, EitherSaveRestoresAllOfADamagedFile) {
  Start();
  const std::string cases = CasesXml(BookmarkXml("b", 1, kTestEpoch, kTestEpoch));
  Update(GlobalRuleXml(30));
  storage->LoadCases(Xml(cases));
  const std::string whole = ReadFile("tovak.xml");
  EXPECT_THAT(whole, AllOf(HasSubstr("<Bookmark"), HasSubstr(R"(Days="30")")));

  // Half a document cannot be parsed, so nothing can be taken over from it. SaveSettings has to
  // write the bookmarks from memory too, and below, loading cases has to write the rule of 30
  // days.
  WriteFile("tovak.xml", whole.substr(0, whole.size() / 2));
  storage->SaveSettings();
  EXPECT_EQ(ReadFile("tovak.xml"), whole);
  EXPECT_THAT(eventer.TakeSettings().back(), Not(HasSubstr("Case")));

  fs::remove("tovak.xml");
  storage->LoadCases(Xml(cases));
  EXPECT_EQ(ReadFile("tovak.xml"), whole);
}

TEST_F(Settings, AnAbsentDriveIsReportedAndItsStoredStateFollowsTheHost) {
  WriteFile("tovak.xml",
            R"(<Qarv><Storage ID="327680"><Drive Name="/gone/" Percent="50"/></Storage></Qarv>)");
  const auto alarm = [](const char* state) {
    return Posted(Format(R"(<Storage ID="327680"><Drive Name="/gone/" Alarm="%s" )"
                         R"(Time="1748858400" Message="Drive not found" /></Storage>)",
                         state));
  };
  Start();
  EXPECT_EQ(eventer.TakeStatus().back(), alarm("1"));
  // Update returns the alarms instead of posting them, so the test sends them on itself. Disabling
  // the absent drive turns its alarm from 1 to 0.
  storage->SendStorageXml(Update("<Drive Name='/gone/' Enabled='0' Percent='10'/>"));
  EXPECT_EQ(eventer.TakeStatus().back(), alarm("0"));
  // For an absent drive the stored Enabled follows the host, but Percent stays at 50 although the
  // host sent 10.
  EXPECT_THAT(ReadFile("tovak.xml"), HasSubstr(R"(Name="/gone/" Percent="50" Enabled="0")"));
}

TEST_F(Settings, ADriveThatIsFoundAgainIsSavedWithItsOwnStateNotTheOneStoredWhileAbsent) {
  WriteFile("tovak.xml", R"(<Qarv><Storage ID="327680"><Drive Name=")" + deep_drive +
                             R"(" Enabled="0"/></Storage></Qarv>)");
  Start();
  fs::create_directories(deep_drive);
  capacity_gb[deep_drive] = 100;
  ASSERT_TRUE(Prepare(deep_drive.substr(0, deep_drive.size() - 1)));
  FullReport();
  // The file still says Enabled 0 from the time when the drive was absent. Now that the drive is
  // in use, its own state must replace the stored one on saving.
  Update("<Drive Name='" + deep_drive + "' Enabled='1'/>");
  EXPECT_THAT(ReadFile("tovak.xml"), HasSubstr(deep_drive + R"(" Enabled="1")"));
}

using Status = StorageTest;

TEST_F(Status, FullReportGivesSizesRateAndTheOldestDeletableRecording) {
  Start();
  PutRecording(drive, kTestEpoch - 3h, 0x00030100);  // Its system's rules are unknown.
  PutRecording(drive, kTestEpoch - 100s, 0x00030180);
  storage->SetRecordingMbps(12.5);
  // The Time of Storage is that of the newer recording, 1748858400 - 100 = 1748858300, because the
  // older one does not count as deletable. FreeGB is 100 less 1 for each of the two recordings.
  EXPECT_EQ(FullReport(),
            Posted(R"(<Storage Time="1748858300" RecordingMbps="12.500000" ContentAge="0" )"
                   R"(AlarmTime="1748858400" ID="327680"><Drive Name=")" +
                   drive +
                   R"(" Time="1748858400" SizeGB="100" FreeGB="98" Alarm="0" Message="Healthy" />)"
                   "</Storage>"));
  const auto lines = log.Take();
  EXPECT_THAT(lines, IsSupersetOf({"0 Stats - foucur:0us, foumin:0us, foumax:0us",
                                   "25 Recording @ 12.50 Mbps"}));
  EXPECT_EQ(log.TakeQueries(), lines.size()) << "the host is asked once for each line";
  EXPECT_THAT(FullReport(), Not(HasSubstr("ContentAge")));
  // The first write test fills its file with bytes of 0 and the second with bytes of 1, so this
  // content shows that both reports ran the test.
  EXPECT_EQ(ReadFile(drive + "tovak/test.bin"), std::string(4096, '\1'));
}

TEST_F(Status, EachDriveAlarmIsPostedOncePerChange) {
  Start();
  // This extra file keeps the tovak directory from being removed, which makes the write test fail
  // for as long as the file is there.
  WriteFile(drive + "tovak/foreign", "");
  // Without an entry the drive cannot be measured, so its sizes are reported as 0, and this error
  // takes the place of the write error until the size is known again.
  capacity_gb.clear();
  EXPECT_THAT(FullReport(),
              HasSubstr(R"(SizeGB="0" FreeGB="0" Alarm="1" Message="Get disk space error")"));
  EXPECT_THAT(log.Take(), Contains("75 RWT - remove " + drive + "tovak/, Directory not empty"));
  EXPECT_THAT(FullReport(), Not(HasSubstr("Alarm=")));

  capacity_gb[drive] = 100;
  EXPECT_THAT(FullReport(), HasSubstr(R"(Alarm="1" Message="Write error")"));

  const auto old = PutRecording(drive, kTestEpoch - 1h, 0x00030180);
  // 99 GB are free, so a request for 100 would call for deleting the old recording. The drive
  // cannot be written, so nothing may be deleted for it. Both choices fail, but the alarm is
  // posted once.
  EXPECT_EQ(Choose(100), "");
  EXPECT_EQ(Choose(1), "");
  EXPECT_THAT(FilesBelow(drive, ".ps"), ElementsAre(old));
  EXPECT_THAT(eventer.TakeStatus(),
              ElementsAre(Posted(R"(<Storage ID="327680"><Drive Name=")" + drive +
                                 R"(" Time="1748858400" Alarm="1" )"
                                 R"(Message="Recording Not Possible" /></Storage>)")));

  fs::remove(drive + "tovak/foreign");
  // The write test passes again, but that alone does not lift the alarm for recording. The next
  // successful choice does, and it posts Healthy.
  EXPECT_THAT(FullReport(), Not(HasSubstr("Alarm=")));
  // Only a test that came to write its file moves on to the next fill.
  EXPECT_EQ(ReadFile(drive + "tovak/test.bin"), std::string(4096, '\0'));
  EXPECT_EQ(Choose(1), drive);
  EXPECT_THAT(eventer.TakeStatus(), ElementsAre(HasSubstr(R"(Alarm="0" Message="Healthy")")));

  Update("<Drive Name='" + drive + "' Enabled='0'/>");
  EXPECT_THAT(FullReport(), HasSubstr(R"(Alarm="0" Message="Disabled")"));
  // No drive is left to record on, yet a disabled drive says so and nothing else.
  EXPECT_EQ(Choose(1), "");
  EXPECT_THAT(eventer.TakeStatus(), ElementsAre(HasSubstr(R"(Alarm="0" Message="Disabled")")));
}

TEST_F(Status, ContentAgeAlarmLastsAnHourAfterYoungRecordingsWereDeleted) {
  // Two recordings fill the 2 GB, so room for 1 GB costs the older one. At 3 hours it is younger
  // than the content age of 86400 seconds, and its deletion raises the alarm.
  capacity_gb[drive] = 2;
  Start();
  PutRecording(drive, kTestEpoch - 3h, 0x00030180);
  PutRecording(drive, kTestEpoch - 2h, 0x00030180);
  Update("", "ContentAge='86400'");
  EXPECT_THAT(eventer.TakeStatus().back(), HasSubstr(R"(ContentAge="0")"));

  EXPECT_EQ(Choose(1), drive);
  EXPECT_THAT(FullReport(), HasSubstr(R"(ContentAge="1" AlarmTime="1748858400")"));
  // The alarm ends at 3600 seconds: after 3599 there is no change to report, and one second later
  // it drops to 0 with the time 1748858400 + 3600 = 1748862000.
  eventer.clock.Advance(3599s);
  EXPECT_THAT(FullReport(), Not(HasSubstr("ContentAge")));
  eventer.clock.Advance(1s);
  EXPECT_THAT(FullReport(), HasSubstr(R"(ContentAge="0" AlarmTime="1748862000")"));
}

using Targets = StorageTest;

TEST_F(Targets, AnIscsiDriveIsUsedOnlyWhileConfiguredAndWritable) {
  // In the calls below the answer is true when the drive appears or goes away, and false when
  // target 5 merely takes over the mount point of target 3.
  const auto configure = [&](int id, int enabled) {
    return storage->ApplyArchiveTargets(
        Xml(Format(R"(<Archives><Portal><Target ID="%d" Enabled="%d"><Partition MountPoint="/i"/>)"
                   "</Target></Portal></Archives>",
                   id, enabled)));
  };
  const auto listed_after = [&](int status) {
    storage->ApplyTargetStatus(Xml(
        Format(R"(<Archives><Portal><Target ID="5" Status="%d"/></Portal></Archives>)", status)));
    return storage->GetDrives(DriveKinds::kLocal, nullptr);
  };
  Start();
  log.Take();
  EXPECT_TRUE(configure(3, 1));
  EXPECT_FALSE(configure(5, 1));
  // Status 1 leaves the drive out, 0 lets it in and -1 takes it out again. Repeating the 0 adds no
  // line to the log.
  EXPECT_THAT(listed_after(1), ElementsAre(drive));
  EXPECT_THAT(listed_after(0), UnorderedElementsAre("/i/", drive));
  EXPECT_THAT(listed_after(0), SizeIs(2));
  EXPECT_THAT(listed_after(-1), ElementsAre(drive));
  EXPECT_TRUE(configure(5, 0));
  EXPECT_THAT(log.Take(), ElementsAre("25 Drive /i/ (ID 3) discovered via iSCSI.",
                                      "25 Drive /i/ (ID 5) now writable via iSCSI.",
                                      "25 Drive /i/ (ID 5) inaccessible via iSCSI.",
                                      "25 Drive /i/ (ID 5) disappeared via iSCSI."));
  EXPECT_THAT(eventer.TakeStatus(), ElementsAre(HasSubstr(R"(<Drive Name="/i/" Alarm="1")")));
}

TEST_F(Targets, SearchesSeeTheUsableArchivesUntilTheyAreReleased) {
  // ID 7 occurs twice and the later entry replaces the earlier, so /old must not show up. Type 4
  // cannot be created, which is logged once. ID 9 is disabled and ID 10 has no address, so neither
  // gets listed.
  const std::string configuration = R"(<Archives>
      <Archive ID="7" MountPoint="/old" Address="a" Type="1" Enabled="1"/>
      <Archive ID="6" MountPoint="/bad" Address="a" Type="4" Enabled="1"/>
      <Archive ID="7" MountPoint="/seven" Address="a" Type="2" Enabled="1" Username="u"/>
      <Archive ID="8" MountPoint="/eight/" Address="a" Type="1" Enabled="1"/>
      <Archive ID="9" MountPoint="/off" Address="a" Type="1" Enabled="0"/>
      <Archive ID="10" MountPoint="/nameless" Address="" Type="1" Enabled="1"/></Archives>)";
  const auto report = [&](int id, int status) {
    storage->ApplyTargetStatus(Xml(Format("<A><Archive ID='%d' Status='%d'/></A>", id, status)));
  };
  Start();
  EXPECT_FALSE(storage->ApplyArchiveTargets(Xml(configuration)));
  EXPECT_THAT(log.Take(), Contains("75 Error creating target interface").Times(1));
  EXPECT_THAT(storage->GetDrives(DriveKinds::kArchives, nullptr), IsEmpty());

  for (const int id : {6, 7, 8, 9, 10}) report(id, 0);
  // The filter names ID 7 with false and thereby excludes it; ID 8 is not mentioned and passes.
  const ArchiveFilter not_seven{{7, false}};
  EXPECT_THAT(storage->GetDrives(DriveKinds::kAll, nullptr),
              ElementsAre(drive, "/seven/", "/eight/"));
  EXPECT_THAT(storage->GetDrives(DriveKinds::kArchives, &not_seven), ElementsAre("/eight/"));
  EXPECT_THAT(storage->GetCloudDrives(DriveKinds::kLocal, nullptr), IsEmpty());

  report(8, -1);
  const auto targets = storage->GetCloudDrives(DriveKinds::kArchives, nullptr);
  ASSERT_THAT(targets, SizeIs(1));
  EXPECT_EQ(targets[0]->GetProperties(),
            (qo::archiving::PropertyMap{{"FullyMountedPath", "/seven"},
                                        {"FullName", "a"},
                                        {"UserName", "u"},
                                        {"Type", "2"},
                                        {"CacheEnable", "true"},
                                        {"CacheSizeGigabytes", "50"},
                                        {"CacheRetentionSeconds", "604800"}}));

  // ID 7 had status 0 up to here. That must not carry over: after the release, the same
  // configuration alone lists nothing.
  storage->ReleaseArchiveTargets();
  storage->ApplyArchiveTargets(Xml(configuration));
  EXPECT_THAT(storage->GetDrives(DriveKinds::kArchives, nullptr), IsEmpty());
}

using Choice = StorageTest;

TEST_F(Choice, GoesToTheDriveWithMostRoomAfterReserveAndReservations) {
  Start();
  fs::create_directories(deep_drive);
  capacity_gb[deep_drive] = 100;
  EXPECT_FALSE(Prepare("/"));
  EXPECT_TRUE(Prepare(deep_drive.substr(0, deep_drive.size() - 1)));
  EXPECT_FALSE(Prepare(deep_drive));

  // Both drives can give 100 GB, and the tie goes to the one that was there first. One reserved GB
  // then leaves 99 against 100, and 98 percent for the deep drive turns that into 99 against 98.
  EXPECT_EQ(Choose(100), drive);
  reservations.Add({"job", drive, 1});
  EXPECT_EQ(Choose(1), deep_drive);
  Update("<Drive Name='" + deep_drive + "' Percent='98'/>");
  EXPECT_EQ(Choose(1), drive);

  eventer.TakeStatus();
  // Neither a request for 0 GB nor one made while stopping is set counts as a failure to find
  // room, so no alarm may follow.
  EXPECT_EQ(Choose(0), "");
  eventer.stopping = true;
  EXPECT_EQ(Choose(1), "");
  EXPECT_THAT(eventer.TakeStatus(), IsEmpty());
}

TEST_F(Choice, ReservationCommandsAreAnsweredAndBooked) {
  Start();
  log.Take();
  // The element with the other storage ID is skipped. A gets 60 of the 100 GB. The second A, the
  // request for 0 GB, Command 1 and the request without a GUID get no answer. 41 GB for B exceeds
  // the 40 that are left and is answered with 0, while 40 fits exactly.
  HandleReservations(Xml(R"(<Qarv>
      <Storage ID="3604480"><Reservation GUID="X" Command="4" ReserveGB="1"/></Storage>
      <Storage ID="327680">
        <Reservation GUID="A" Command="4" ReserveGB="60"/>
        <Reservation GUID="A" Command="4" ReserveGB="1"/>
        <Reservation GUID="B" Command="4" ReserveGB="0"/><Reservation GUID="A" Command="1"/>
        <Reservation Command="4" ReserveGB="1"/><Reservation GUID="B" Command="4" ReserveGB="41"/>
        <Reservation GUID="B" Command="4" ReserveGB="40"/>
        <Reservation GUID="A" Command="3"/><Reservation GUID="C" Command="5"/>
      </Storage></Qarv>)"),
                     *storage, reservations, eventer);

  // Command 3 has deleted A, which leaves the 40 of B. Command 5 deletes too, and is logged for C
  // although C holds no reservation.
  EXPECT_EQ(reservations.GetReservedGB(drive), 40);
  EXPECT_THAT(log.Take(),
              ElementsAre("25 Sending reservation response GUID - A - ReserveGB - 60",
                          "25 Added reservation GUID A for 60 GB",
                          "25 Sending reservation response GUID - B - ReserveGB - 0",
                          "25 Sending reservation response GUID - B - ReserveGB - 40",
                          "25 Added reservation GUID B for 40 GB", "25 Deleted reservation GUID A",
                          "25 Deleted reservation GUID C"));
  // Choosing a drive posts its alarm before the answer goes out, so Recording Not Possible
  // precedes the refusal of 41 GB, and Healthy precedes the answer for 40.
  EXPECT_THAT(
      eventer.TakeStatus(),
      ElementsAre(
          Posted(R"(<Storage ID="327680"><Reservation GUID="A" ReserveGB="60" OutDir=")" + drive +
                 R"(" TmpDir=")" + drive + R"(quillomarsk" /></Storage>)"),
          HasSubstr("Recording Not Possible"),
          Posted(R"(<Storage ID="327680"><Reservation GUID="B" ReserveGB="0" /></Storage>)"),
          HasSubstr("Healthy"), HasSubstr(R"(GUID="B" ReserveGB="40")")));
}

}  // namespace
}  // namespace brask::tovak
