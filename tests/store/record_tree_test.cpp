/*
 * Checks how drives are found, how directories and recording names are made below them, and how
 * the recordings of an hour are found again. The tests share one layout, drive/year/month/day/hour
 * in local time, with a file name that holds minute, second, stream and an optional suffix. Except
 * for the parsing of names, they run on real directories in a temporary root, so that umask, links
 * and file types have their usual effect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archiving/scanner.h"
#include "store/drive_root.h"
#include "store/file_info.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/recordings.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace testing;

TEST(Drives, AreTheEntriesBesideTheMountPath) {
  const TempDir root;
  ::setenv("QARV_MNT_PATH", (root / "rec/5/").c_str(), 1);
  EXPECT_THAT(FileSystemBase().GetDrives(DriveKinds::kAll, nullptr), IsEmpty());
  EXPECT_FALSE(fs::exists(root / "rec"));

  WriteFile(root / "rec/.file", "");
  // With make_directory set, the missing rec/5 is made and listed. Being a directory is not
  // required of an entry: even a plain file with a leading dot is listed as a drive.
  const auto found = FileSystemBase::EnumerateDrives(/*make_directory=*/true);
  EXPECT_THAT(found.drives, UnorderedElementsAre(root / "rec/5/", root / "rec/.file/"));
  EXPECT_EQ(found.default_drive, root / "rec/0/");
  EXPECT_THAT(FileSystemBase().GetDrives(DriveKinds::kArchives, nullptr), IsEmpty());

  ::setenv("QARV_MNT_PATH", (root / "rec/5").c_str(), 1);
  EXPECT_THAT(FileSystemBase::EnumerateDrives(false),
              FieldsAre(IsEmpty(), /*default_drive=*/root / "0/"));
}

TEST(Drives, OnlyTheFirstOfADeviceStays) {
  const TempDir root;
  fs::create_directory(root / "a");
  fs::create_directory_symlink(root / "a", root / "b");
  // b is a link to a, so both lie on one device and the later one goes. The two paths that do not
  // exist have no device to compare and both stay, and the order is kept.
  DriveList drives{root / "gone/", root / "a/", root / "b/", "/proc/", root / "gone too/"};
  LogCapture log;
  FileSystemBase::RemoveDuplicateDevices(drives);
  EXPECT_THAT(drives, ElementsAre(root / "gone/", root / "a/", "/proc/", root / "gone too/"));
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("50 Drive " + root / "b/ removed because")));
}

// A drive's own directory is never made, and nothing is made below one that was a mount point once
// its file system has gone.
TEST(Drives, GetDirectoriesOnlyBelowARootThatIsThere) {
  const TempDir root;
  const std::string drive = root / "drive/";
  EXPECT_FALSE(CreateDirectoriesBelow(drive, "2025/03/", /*mount_point=*/false));
  EXPECT_FALSE(fs::exists(drive));

  fs::create_directory(drive);
  EXPECT_FALSE(IsMountPoint(drive));
  // A plain directory stands in for a mount point whose file system has gone. Anything made there
  // would land on the file system beneath, so the call fails and leaves the directory empty.
  EXPECT_FALSE(CreateDirectoriesBelow(drive, "2025/03/", /*mount_point=*/true));
  EXPECT_EQ(errno, ENODEV);
  EXPECT_TRUE(fs::is_empty(drive));

  ::umask(077);
  // The second round finds the directories in place, which counts as success. Their mode is 0755
  // in spite of the umask, which would cut it to 0700.
  for (int time = 0; time < 2; ++time) {
    EXPECT_TRUE(CreateDirectoriesBelow(drive, "2025/03/", /*mount_point=*/false));
  }
  EXPECT_EQ(fs::status(drive + "2025/03").permissions(), fs::perms{0755});
  WriteFile(drive + "2025/04", "");
  EXPECT_FALSE(CreateDirectoriesBelow(drive, "2025/04/07/", /*mount_point=*/false));
  EXPECT_TRUE(IsMountPoint("/proc/"));
}

TEST(RecordTree, ANewRecordingNeverGetsANameThatIsTaken) {
  SetTimeZone(kCentralEurope);
  const TempDir root;
  // 13:05:09 UTC is 14:05:09 in Central European winter time, hence hour 14 and 0509 in the name.
  const WallSeconds opened = sys_days{2025y / March / 7} + 13h + 5min + 9s;
  LogCapture log;
  std::vector<std::string> suffixes;
  ::umask(077);
  const std::string stem = root / "2025/03/07/14/0509-0A1B2C3D";
  // One plain name, a to z, then aa and ab make 1 + 26 + 2 = 29. Each file must be written before
  // the next call, or its name would still be free. The log gets one line for each of the 28 calls
  // after the first, however many names were tried.
  for (int count = 0; count < 29; ++count) {
    const auto path =
        FileSystemBase::MakeRecordFileName(root / "", opened, StreamId{0x0A1B2C3D}, true);
    ASSERT_THAT(path, StartsWith(stem));
    suffixes.push_back(path.substr(stem.size()));
    WriteFile(path, "");
  }
  EXPECT_THAT(std::span(suffixes).first(3), ElementsAre(".ps", "a.ps", "b.ps"));
  EXPECT_THAT(std::span(suffixes).last(3), ElementsAre("z.ps", "aa.ps", "ab.ps"));
  EXPECT_THAT(log.Take(), AllOf(SizeIs(28), Each("50 Duplicate file name " + stem + ".ps")));
  EXPECT_EQ(fs::status(root / "2025/03").permissions(), fs::perms{0755});
  EXPECT_FALSE(CreateDirectories(stem + ".ps/below/a/file"));
}

TEST(RecordTree, ParsesOnlyNamesOfTheFixedForm) {
  // Minute 99 is accepted, as the form is checked and not the range. Hex digits and the extension
  // may be in either case.
  const SRecordFileName name("9907-0a1B2c3Dxy.PS");
  EXPECT_TRUE(name.valid);
  EXPECT_EQ(name.SinceHour(), 99min + 7s);
  EXPECT_EQ(name.source, StreamId{0x0A1B2C3D});
  EXPECT_EQ(name.suffix, "xy");
  // Among these are a sign, a blank and an 0x, which a lenient number parser would accept, and a
  // colon, the character after 9 in ASCII.
  for (const char* bad :
       {"", "0509-0A1B2C3.ps", "0509_0A1B2C3D.ps", "-509-0A1B2C3D.ps", "05 9-0A1B2C3D.ps",
        "0509-0x1B2C3D.ps", "0509-0A1B2C3g.ps", "0509-0A1B2C:D.ps", "0509-0A1B2C3D.psi"}) {
    EXPECT_FALSE(SRecordFileName(bad).valid) << bad;
  }

  CFileInfo file;
  EXPECT_TRUE(file.SetPath("/d/2025/03/07/14/0509-0A1B2C3D.ps"));
  for (const char* short_path : {"0509-0A1B2C3D.ps", "/07/14/0509-0A1B2C3D.ps"}) {
    EXPECT_FALSE(file.SetPath(short_path)) << short_path;  // Its hour is not known.
  }
}

TEST(HourScan, ListsEachDataFileOnceInOrderWithItsDrives) {
  const TempDir root;
  const LocalHour hour = local_days{2025y / June / 2} + 10h;
  for (const char* name : {"readme.ps", "0000-00000001a.ps", "0509-00000001b.ps",
                           "0509-00000001.ps", "0509-00000001.psi", ".hidden.ps", "dir.ps/x"}) {
    WriteFile(root / "a/2025/06/02/10/" + name, "");
  }
  for (const char* name : {"0509-00000001.ps", "0100-00000002.ps", "0200-00000002.PS"}) {
    WriteFile(root / "b/2025/06/02/10/" + name, "");
  }
  ::mkfifo((root / "b/2025/06/02/10/0300-00000002.ps").c_str(), 0644);

  // The numbers are positions in this list: b is 2, as the missing drive keeps its place. The .psi
  // file, the hidden file, the directory, the upper-case .PS and the named pipe are left out,
  // while readme.ps is kept, in last place, although its name does not have the fixed form.
  const HourFiles files(hour, {root / "a/", root / "gone/", root / "b/"});
  const auto listed = [](const char* name, std::vector<std::size_t> drives) {
    return Pair(Field(&SRecordFileName::name, name), drives);
  };
  EXPECT_THAT(files.Names(),
              ElementsAre(listed("0100-00000002.ps", {2}), listed("0509-00000001.ps", {0, 2}),
                          listed("0509-00000001b.ps", {0}), listed("0000-00000001a.ps", {0}),
                          listed("readme.ps", {0})));
}

// Unless a search leaves them out, the names of every device are kept. Those it leaves out still
// keep it from turning to the archives for their hour.
TEST(HourScan, KeepsEveryNameOrThoseOfWantedDevicesAndCountsEveryFile) {
  const TempDir root;
  const auto put = [&](const char* directory, std::initializer_list<const char*> names) {
    for (const char* name : names) WriteFile(root / directory + name, "");
  };
  put("a/2025/06/02/10/", {"0100-00000102.ps", "0100-00000201.ps", "0200-10000101.ps"});
  put("b/2025/06/02/10/", {"0100-00000201.ps", "0300-00000103.ps"});
  put("a/2025/06/02/11/", {"0100-00000201.ps"});
  put("tree/2025/06/02/11/", {"0100-00000104.ps"});
  TestDrives drives;
  drives.local = {root / "a/", root / "b/"};
  using namespace qo::archiving;
  drives.archives = {IScanner::Create({{kType, "1"}, {kFullyMountedPath, root / "tree"}}, {})};
  // The wanted stream itself has no file. 0x102 and 0x103 are other streams of its device and are
  // kept, while 0x201 and 0x10000101, which differs in its top digit, are not.
  const SearchKey wanted[] = {SearchKey(StreamId{0x101}, /*audio=*/false, 7)};
  using Names = std::vector<std::pair<std::string, std::vector<std::size_t>>>;
  const auto names_of = [](const std::optional<HourFiles>& files) {
    Names names;
    if (files) {
      for (const auto& [name, holders] : files->Names()) names.emplace_back(name.name, holders);
    }
    return names;
  };
  const Names all_at_ten = {{"0100-00000102.ps", {0}},
                            {"0100-00000201.ps", {0, 1}},
                            {"0200-10000101.ps", {0}},
                            {"0300-00000103.ps", {1}}};
  const Names all_at_eleven = {{"0100-00000201.ps", {0}}};

  struct Case {
    std::span<const SearchKey> keys;
    HourNames kept;
    Names at_ten;
    Names at_eleven;
  };
  LogCapture log;
  const LocalHour ten = local_days{2025y / June / 2} + 10h;
  for (const auto& [keys, kept, at_ten, at_eleven] :
       {Case{wanted, HourNames::kAll, all_at_ten, all_at_eleven},
        Case{{}, HourNames::kAll, all_at_ten, all_at_eleven},
        Case{wanted,
             HourNames::kOfWantedDevices,
             {{"0100-00000102.ps", {0}}, {"0300-00000103.ps", {1}}},
             {}}}) {
    EXPECT_EQ(names_of(drives.FindHourFiles(ten, ten + 1h, keys, kept)), at_ten);
    EXPECT_EQ(log.Take().back(), "0 SEARCH: 2025-06-02 hour 10 matched 4 files.");
    EXPECT_EQ(names_of(drives.FindHourFiles(ten + 1h, ten + 2h, keys, kept)), at_eleven);
    EXPECT_EQ(log.Take().back(), "0 SEARCH: 2025-06-02 hour 11 matched 1 files.");
  }
  EXPECT_EQ(names_of(drives.FindNextHourFiles(ten, ten + 1h)), all_at_ten);
}

TEST(HourScan, SkipsWholeYearsMonthsAndDays) {
  const TempDir root;
  fs::create_directories(root / "2025/03/02/01");
  TestDrives drives;
  drives.local = {root / ""};
  const LocalHour from = local_days{2023y / June / 15} + 10h;
  const LocalHour only = local_days{2025y / March / 2} + 1h;

  LogCapture log;
  // About 15000 hours lie between the two, so fewer than 20 log lines show that absent years,
  // months and days are skipped whole.
  EXPECT_EQ(drives.FindNextHour(from, only + 1s), only);
  EXPECT_THAT(log.Take(), AllOf(SizeIs(Lt(20)), Contains("0 dir exists " + root / "2025/02")));
  // The end is exclusive: a range up to the hour itself misses it, and one second more includes
  // it. The directory of the hour is enough for a find, even with 0 files in it.
  EXPECT_FALSE(drives.FindNextHourFiles(from, only));
  EXPECT_EQ(log.Take().back(), "0 SEARCH: didn't find any subsequent hours with matching files.");
  EXPECT_TRUE(drives.FindNextHourFiles(from, only + 1s));
  EXPECT_EQ(log.Take().back(), "0 SEARCH: 2025-03-02 hour 01 matched 0 files.");
}

}  // namespace
}  // namespace brask::tovak
