// What needs no service: the factory, the directory tree, the cache and the mirror's files.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archiving/aws_scanner.h"
#include "archiving/cache.h"
#include "archiving/local_disk_scanner.h"
#include "archiving/mirror_range.h"
#include "archiving/s3/requests.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
using namespace std::chrono_literals;
using namespace testing;
using brask::tovak::TempDir;
namespace fs = std::filesystem;

// A complete set that Create accepts as S3, so that a test can spoil one property and know that
// the refusal comes from that one.
PropertyMap S3Properties(const std::string& address, const std::string& mirror = "/mnt/archive1") {
  return {{kType, "5"},
          {kFullName, address},
          {kFullyMountedPath, mirror},
          {kUserName, "user"},
          {kPassword, "secret"}};
}

// Reduces Create to one comparable text: the kind of scanner it built, or the message it threw.
// Refusals arrive both as C strings and as standard exceptions, hence the two handlers.
std::string Outcome(const PropertyMap& properties) {
  try {
    const auto scanner = IScanner::Create(properties, {});
    EXPECT_EQ(scanner->GetProperties(), properties);
    return std::dynamic_pointer_cast<AwsScanner>(scanner) ? "S3" : "tree";
  } catch (const char* text) {
    return text;
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Numbers are read from the front of the text: " 3x" counts as 3 and gives a tree, while "x" has
// no digits and ends in the exception of std::stoi, whose text is just "stoi".
TEST(Factory, BuildsWhatTheTypeNamesAndExplainsARefusal) {
  const struct {
    const char* key;
    const char* value;  // null: absent
    const char* outcome;
    std::vector<std::string> log;
  } cases[] = {
      {kType, " 3x", "tree"},
      {kType, "7", "S3"},
      {kType, "6", "target interface type not supported"},
      {kType, nullptr, "target interface type not supported"},
      {kType, "x", "stoi"},
      {kCacheSizeGigabytes, "many", "stoi"},
      {kUserName,
       nullptr,
       "required property missing",
       {"75 Required property 'UserName' missing", "75 Required property missing"}},
      {kUserName, "", "Invalid user property", {"75 Invalid empty user property"}},
      {kPassword, "", "Invalid password property", {"75 Invalid empty password property"}},
      {kFullName,
       "b.s3.eu-north-1.amazonaws.com",
       "required valid s3 path missing",
       {"75 Invalid S3 path = b.s3.eu-north-1.amazonaws.com"}},
      {kFullName,
       "s3.wasabisys.com",
       "Invalid name property",
       {"75 Invalid name property = s3.wasabisys.com"}},
  };
  LogCapture log;
  for (const auto& c : cases) {
    PropertyMap properties = S3Properties("s3.wasabisys.com/b");
    properties[kCacheEnable] = "";
    // Erasing first lets a null value stand for an absent key.
    properties.erase(c.key);
    if (c.value != nullptr) properties[c.key] = c.value;
    EXPECT_EQ(Outcome(properties), c.outcome);
    // Taking the log in each round also empties it, so a case sees none of the lines of the case
    // before.
    EXPECT_EQ(log.Take(), c.log);
  }
  EXPECT_EQ(IResult::StatusName(0), "EXACT_OBJECT_ALREADY_EXISTS");
  EXPECT_EQ(IResult::StatusName(7) + IResult::StatusName(-1), "FAILEDFAILED");
}

// The bucket goes into the host name where it fits there, else into the path. "my.bucket" goes
// into the path because a wildcard certificate does not cover a further dot, and "evil.example#"
// because its '#' would end the host; there it becomes %23. Without a region in the host,
// us-east-1 signs.
TEST(Address, LeadsToTheBucket) {
  const std::array<const char*, 3> cases[] = {
      {"https://MyBucket.s3-us-west-2.amazonaws.com", "us-west-2",
       "https://mybucket.s3.us-west-2.amazonaws.com/a/b%20%2B"},
      {"my.bucket.s3.cn-north-1.amazonaws.com.cn", "cn-north-1",
       "https://s3.cn-north-1.amazonaws.com.cn/my.bucket/a/b%20%2B"},
      {"evil.example#.s3.eu-west-1.amazonaws.com", "eu-west-1",
       "https://s3.eu-west-1.amazonaws.com/evil.example%23/a/b%20%2B"},
      {R"(\\s3.eu-central-1.wasabisys.com\films)", "eu-central-1",
       "https://films.s3.eu-central-1.wasabisys.com/a/b%20%2B"},
      {"https://s3.wasabisys.com:8443/films/", "us-east-1",
       "https://s3.wasabisys.com:8443/films/a/b%20%2B"},
      {"s3.wasabisys.com/films:task", "us-east-1", "https://s3.wasabisys.com/films/a/b%20%2B"},
      // A bucket may be named after another region than its own.
      {"us-east-1-copy.s3.eu-west-1.amazonaws.com", "eu-west-1",
       "https://us-east-1-copy.s3.eu-west-1.amazonaws.com/a/b%20%2B"},
      {"s3.us-west-1.wasabisys.com/films-us-east-1", "us-west-1",
       "https://films-us-east-1.s3.us-west-1.wasabisys.com/a/b%20%2B"},
  };
  for (const auto& [full_name, region, url] : cases) {
    const s3::Address address(full_name);
    EXPECT_EQ(address.SigningRegion(), region);
    // The key keeps its slash as a separator, while the space and the plus are escaped as %20 and
    // %2B.
    EXPECT_EQ(address.UrlOf(s3::GetObject("a/b +", {})), url);
  }
  // S3 takes us-east-1 as the default and does not accept it as a LocationConstraint; another
  // region has to be named.
  EXPECT_EQ(s3::CreateBucket(s3::Address("b.s3.us-east-1.amazonaws.com")).body, "");
  EXPECT_THAT(s3::CreateBucket(s3::Address("b.s3.eu-west-3.amazonaws.com")).body,
              HasSubstr("<LocationConstraint>eu-west-3</LocationConstraint>"));
}

TEST(AwsScanner, MapsPathsByWholeElementsAndKnowsItsTarget) {
  // Three spellings of one mirror, which must all lead to the same keys.
  for (const char* mirror : {"/mnt/archive1", "/mnt/archive1/", R"(\mnt\archive1)"}) {
    const AwsScanner scanner(S3Properties("s3.wasabisys.com/b", mirror), {});
    EXPECT_EQ(scanner.GetKey("/mnt/archive1/2024/05\\x.ps"), "2024/05/x.ps");
    EXPECT_EQ(scanner.GetKey("/mnt/archive1//2024/"), "2024/");
    EXPECT_EQ(scanner.GetKey("/mnt/archive1") + scanner.GetKey("/mnt/archive1/"), "");
    // This path shares its first characters with the mirror but not its last element, so it comes
    // back unchanged. Comparing characters alone would make it "0/x.ps".
    EXPECT_EQ(scanner.GetKey("/mnt/archive10/x.ps"), "/mnt/archive10/x.ps");
    EXPECT_TRUE(scanner.IsInBasePath("/mnt/archive1/x.ps"));
    // The mirror itself does not lie within itself, and a path without the leading slash is a
    // different one.
    for (const char* outside : {"/mnt/archive10/x.ps", "/mnt/archive1", "mnt/archive1/x.ps"}) {
      EXPECT_FALSE(scanner.IsInBasePath(outside)) << outside;
    }
    // Properties missing from the argument do not count, and neither does a different type; a
    // different password makes it another target.
    EXPECT_TRUE(scanner.IsSameTarget({{kUserName, "user"}, {kType, "1"}}));
    EXPECT_FALSE(scanner.IsSameTarget({{kUserName, "user"}, {kPassword, "other"}}));
  }
}

TEST(DirectoryTree, ListsRegularFilesAndYears) {
  const TempDir root;
  // Years count from 1970 to 2100, both included, and by their leading digits: "2024x" is 2024,
  // "letters" is none.
  for (const char* name : {"1969/f", "1970/f", "2024x/f", "2100/f", "2101/f", "letters/f"}) {
    WriteFile(root / name, "");
  }
  // A regular file, so it is no year although its name is one. It also serves as the path that is
  // not a directory.
  WriteFile(root / "2000", "12345");
  fs::create_symlink(root / "2000", root / "link");
  fs::create_symlink(root / "nothing", root / "broken");
  // A link to itself cannot be resolved, which is an error; the link to nothing above is passed
  // over without a message.
  fs::create_symlink(root / "loop", root / "loop");

  CLocalDiskScanner scanner;
  std::set<int> years;
  std::string err;
  EXPECT_TRUE(scanner.GetYears(root.Path(), years, err));
  EXPECT_THAT(years, ElementsAre(1970, 2024, 2100));
  EXPECT_FALSE(scanner.GetYears(root / "2000", years, err));
  EXPECT_EQ(err, "missing base path or not directory (" + root / "2000" + ")");

  std::set<SDirEntry> files;
  int count = 0;
  std::uint64_t bytes = 0;
  EXPECT_TRUE(scanner.QueryDirectory(root.Path(), count, bytes, &files, false, err));
  // The link is listed under its own name but with the size of the file it leads to, so the total
  // is 2 files and 5 + 5 = 10 bytes. The directories are left out.
  EXPECT_THAT(files, ElementsAre(FieldsAre(root / "2000", "2000", 5, true, 0),
                                 FieldsAre(root / "link", "link", 5, true, 0)));
  EXPECT_THAT(std::pair(count, bytes), Pair(2, 10));
  // One unreadable entry does not fail the query: the call answers true, and the text tells what
  // was skipped.
  EXPECT_THAT(err, AllOf(StartsWith("disk error querying file " + root / "loop ("),
                         EndsWith("). Skipping file.")));
  for (const char* none : {"2000/below", "2000"}) {
    EXPECT_TRUE(scanner.QueryDirectory(root / none, count, bytes, nullptr, false, err));
    // A count of -1 tells a directory that is not there from an empty one, without being a
    // failure.
    EXPECT_THAT(std::tuple(count, bytes, err), FieldsAre(-1, 0, "")) << none;
  }

  LogCapture log;
  EXPECT_FALSE(scanner.TestDirectory(root / "loop") || scanner.TestDirectory(root / "none"));
  // A single line for two calls: a missing path is an ordinary no, while the loop is an error
  // worth logging.
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("25 Test for path existence failed for path: (" +
                                                 root / "loop). Error: ")));
}

TEST(DirectoryTree, ChangesFilesAndExplainsFailures) {
  const TempDir root;
  CLocalDiskScanner scanner;
  std::string err;
  ::umask(077);
  EXPECT_TRUE(scanner.CreateDirectories(root / "a/b/", err, false));
  EXPECT_TRUE(scanner.CreateDirectories(root / "private", err, true));
  // The umask set above would leave 0700, so the mode must be set explicitly, and on the
  // intermediate directory too. The two modes are combined so that a bit missing from either one
  // shows.
  EXPECT_EQ(fs::status(root / "a").permissions() & fs::status(root / "a/b").permissions(),
            fs::perms{0775});
  EXPECT_EQ(fs::status(root / "private").permissions(), fs::perms{0700});

  WriteFile(root / "a/b/old", "123");
  std::uint64_t size = 0;
  EXPECT_TRUE(scanner.RenameFile(root / "a/b/old", root / "a/new", err));
  EXPECT_TRUE(scanner.TestFile(root / "a/new") && !scanner.TestDirectory(root / "a/new"));
  EXPECT_TRUE(scanner.TestDirectory(root / "a") && !scanner.TestFile(root / "a"));
  // A file stands where a directory is needed.
  EXPECT_FALSE(scanner.CreateDirectories(root / "a/new/c", err, false));
  EXPECT_EQ(err, "error creating " + root / "a/new/c (Not a directory)");
  EXPECT_FALSE(scanner.SetPermissions(root / "none", fs::perms{0775}, err));
  EXPECT_EQ(err, "error changing perms on  " + root / "none to 775 (No such file or directory)");
  EXPECT_FALSE(scanner.GetFileSize(root / "none", size, err));
  EXPECT_THAT(err, StartsWith("error getting size of " + root / "none ("));
  // A file that is already gone counts as removed.
  EXPECT_TRUE(scanner.RemoveFile(root / "none", err));
  fs::space_info space{};
  // A known text shows that the failing call below leaves the message untouched.
  err = "kept";
  EXPECT_FALSE(scanner.GetDiskSpace("/proc", space, err));  // which has no blocks
  EXPECT_EQ(err, "kept");
  // Without the last argument set, a directory that still holds something is refused.
  EXPECT_FALSE(scanner.DeleteDirectory(root / "a", err, false));
  EXPECT_THAT(err, StartsWith("disk error deleting " + root / "a ("));
  EXPECT_TRUE(scanner.DeleteDirectory(root / "a", err, true));
  // The directory "private" still stands here; FilesBelow lists files, not directories.
  EXPECT_THAT(FilesBelow(root.Path()), IsEmpty());
}

// The cache takes stock of the mirror when it is built, so files placed before Build are loaded,
// and later ones count from their Add. Ages are set against the manual clock, never the real one.
class CacheTest : public Test {
 protected:
  static constexpr std::uint64_t kMiB = 1 << 20;

  // A sparse file in the mirror.
  SDirEntry Place(const std::string& name, std::uint64_t size, std::chrono::seconds age = 0s) {
    const std::string path = mirror / name;
    WriteFile(path, "");
    // Growing the file without writing to it gives it a size of many gigabytes that takes up next
    // to no disk space.
    fs::resize_file(path, size);
    const timespec time{.tv_sec = EpochSeconds(clock.Wall() - age)};
    ::utimensat(AT_FDCWD, path.c_str(), std::array{time, time}.data(), 0);
    return {.path = path, .size = size, .mtime = time.tv_sec};
  }

  std::shared_ptr<Cache> Build(const char* gigabytes, const char* seconds) {
    return MakeCache({{kFullName, "T"},
                      {kFullyMountedPath, mirror.Path()},
                      {kCacheSizeGigabytes, gigabytes},
                      {kCacheRetentionSeconds, seconds}},
                     clock);
  }

  TempDir mirror;
  ManualClock clock;
  LogCapture log;
};

TEST_F(CacheTest, ExpiresOnlyFilesOfHourDirectories) {
  // Old enough to expire, but not in a year/month/day/hour directory: an hour of one digit, hour
  // 24, no hour at all, month 13, and a year with a letter.
  const std::vector<std::string> foreign{"2025/06/02/1/f", "2025/06/02/24/f", "2025/06/02/f",
                                         "2025/13/02/10/f", "2025x/06/02/10/f"};
  for (const auto& name : foreign) Place(name, 1, 1000h);
  // February 30 is accepted: the day is checked against a range, not against the calendar. An age
  // of exactly one day is enough to expire, one second less is not.
  const auto old = Place("2025/02/30/00/old", 10, 24h);
  Place("2025/06/02/10/young", 200, 24h - 1s);
  const auto cache = Build("0", "3599");  // Both are out of range: 50 GiB and a day apply.

  // 49 GiB and 200 bytes stay below the limit of 50 GiB, so that only age can remove a file here.
  const auto added = Place("2025/06/02/10/new", 49ULL << 30);
  cache->Add(added, 0);
  // Loading counts 10 + 200 = 210 bytes and deletes neither file. The expired one goes during Add,
  // before the new one is counted.
  EXPECT_THAT(log.Take(),
              ElementsAre("25 [T] cache loaded count=2 size=210",
                          "0 [T] cache- file=" + old.path + " size=10 count=1 total=200",
                          "0 [T] cache+ file=" + added.path +
                              " size=52613349376 count=2 total=52613349576"));
  EXPECT_THAT(FilesBelow(mirror.Path()), AllOf(IsSupersetOf(foreign), SizeIs(foreign.size() + 2)));
}

// The files take up 1000 MiB of 1024, and "a" grows by 50, which is too much. Eviction then aims
// at 921.6 MiB: without "b" it would be 950, without "c" as well 850, so "d" may stay.
TEST_F(CacheTest, EvictsTheOldestDownToNineTenthsButNeverTheFileThatGrew) {
  Place("2025/06/02/10/a", 100 * kMiB, 2h);
  const auto b = Place("2025/06/02/10/b", 100 * kMiB, 30min);
  const auto c = Place("2025/06/02/10/c", 100 * kMiB, 20min);
  Place("2025/06/02/10/d", 700 * kMiB, 10min);
  const auto cache = Build("1", "3600");
  log.Take();

  // The doubled slash still names the file that is already loaded: the count of 3 after the first
  // eviction would otherwise be 4. At two hours "a" was past its retention, but the range makes it
  // young again.
  auto range = Place("2025/06/02//10/a", 150 * kMiB);
  range.size = 50 * kMiB;
  cache->Add(range, 100 * kMiB);
  EXPECT_THAT(
      log.Take(),
      ElementsAre("0 [T] cache- file=" + b.path + " size=104857600 count=3 *total=943718400",
                  "0 [T] cache- file=" + c.path + " size=104857600 count=2 *total=838860800"));

  // It now counts with its size on disk, and as young.
  clock.Advance(55min);
  cache->Add(Place("2025/06/02/10/e", 1), 0);
  // "d" is 65 minutes old by now and has expired; "a" is 55 and stays. That leaves 150 MiB and the
  // one new byte.
  EXPECT_THAT(log.Take(), Contains(EndsWith("size=1 count=2 total=157286401")));
  EXPECT_THAT(FilesBelow(mirror / "2025/06/02/10"), ElementsAre("a", "e"));
}

TEST_F(CacheTest, TakesALimitOfUpTo1024Gigabytes) {
  // 1025 is out of range and falls back to 50 GiB, which a download of 1000 GiB exceeds; 1024
  // holds it.
  for (const auto& [gigabytes, evicts] : {std::pair{"1024", false}, {"1025", true}}) {
    const auto young = Place("2025/06/02/10/young", 1, 1min);
    const auto cache = Build(gigabytes, "3600");
    SDirEntry download = Place("2025/06/02/10/new", 1);
    // The cache goes by the size in the entry here; the file itself has one byte.
    download.size = 1000ULL << 30;
    cache->Add(download, 0);
    EXPECT_EQ(fs::exists(young.path), !evicts) << gigabytes;
  }
}

TEST_F(CacheTest, TriesAgainToDeleteAFileThatWouldNotGo) {
  const auto stuck = Place("2025/06/02/10/stuck", 10, 48h);
  const auto cache = Build("1", "3600");
  // A directory with something in it takes the place of the file, so that deleting that path
  // fails.
  fs::remove(stuck.path);
  WriteFile(stuck.path + "/in", "");
  log.Take();

  cache->Add(Place("2025/06/02/10/a", 1), 0);
  // The failed deletion is not logged as done, and the entry must stay in the books with its 10
  // bytes.
  EXPECT_THAT(log.Take(), Not(Contains(HasSubstr("cache- file=" + stuck.path))));
  fs::remove_all(stuck.path);
  cache->Add(Place("2025/06/02/10/b", 1), 0);
  // The next Add tries again and finds the path already gone, which is as good as deleting it. One
  // file of one byte is left before "b" is counted.
  EXPECT_THAT(log.Take(), Contains("0 [T] cache- file=" + stuck.path + " size=10 count=1 total=1"));
}

// On this system a backslash is part of a name. Read as a separator it would name another file.
TEST_F(CacheTest, LeavesAloneAFileWhoseNameHoldsBackslashes) {
  // With separators, the four steps up from the hour directory would lead to the mirror itself,
  // and so to "victim".
  const std::string odd = "2025/06/02/10/..\\..\\..\\..\\victim";
  Place(odd, 10, 1000h);
  Place("victim", 10, 1000h);
  const auto cache = Build("1", "3600");
  // Nothing was loaded, or a line would give the count. Both files are far past the hour of
  // retention, so being loaded would doom them at the next Add.
  EXPECT_THAT(log.Take(), IsEmpty());

  cache->Add(Place("2025/06/02/10/new", 1), 0);
  EXPECT_THAT(FilesBelow(mirror.Path()), ElementsAre(odd, "2025/06/02/10/new", "victim"));
}

TEST_F(CacheTest, RemovesAbandonedWorkingFilesAndIgnoresLiveOnes) {
  Place("2025/06/02/10/.download-0123", 7);
  // A working file lives in the directory of its target until ReplaceTarget renames it, so the
  // cache comes across it when it is built.
  WorkingFile live(mirror / "2025/06/02/10/a.psi");
  live.Write(0, "index");
  Build("1", "3600");
  EXPECT_THAT(log.Take(), IsEmpty());
  // This works only if building the cache left the live file in place.
  live.ReplaceTarget();
  EXPECT_THAT(FilesBelow(mirror.Path()), ElementsAre("2025/06/02/10/a.psi"));
}

class MirrorRangeTest : public Test {
 protected:
  static constexpr std::size_t kStart = 1978;
  static constexpr std::size_t kPacket = 96;

  MirrorRangeTest() {
    // Each payload holds start codes too, as video does.
    std::string packet(kPacket, 'p');
    // The length is given because the literal begins with a zero byte and would otherwise be read
    // as empty.
    for (const std::size_t at : {0, 32, 64}) packet.replace(at, 4, "\0\0\1\xE0", 4);
    packet.replace(24, 3, "\x80\x08\x60");
    // 1978 bytes of header and three equal packets of 96 bytes: 2266 in all.
    object = std::string(kStart, 'h') + packet + packet + packet;
  }

  // A header, a hole, and the last packet.
  void ResetMirror() {
    // Zeros in place of the first two packets; Packets shows this state as "--P".
    WriteFile(path, std::string(object).replace(kStart, 2 * kPacket, 2 * kPacket, '\0'));
  }

  // Playable packets as 'P', if they are whole, and as '!' if not; the others as '-'.
  std::string Packets() const {
    const std::string file = ReadFile(path);
    std::string packets;
    for (std::size_t at = kStart; at < object.size(); at += kPacket) {
      const bool whole = file.compare(at, kPacket, object, at, kPacket) == 0;
      // A start code alone makes a packet playable to a reader, so '!' marks the state to be
      // avoided: the code is there, but the rest is not all there.
      packets += file.compare(at, 3, "\0\0\1", 3) != 0 ? '-' : whole ? 'P' : '!';
    }
    return packets;
  }

  TempDir mirror;
  const std::string path = mirror / "a.ps";
  std::string object;
};

// The limit on the size of files stops the merge at each byte in turn, as a crash would.
TEST_F(MirrorRangeTest, AnInterruptedMergeLeavesNoPacketHalfPlayable) {
  WorkingFile working(path);
  working.Write(0, object);
  const MirrorRange range(working, {kStart, 3 * kPacket}, true);
  for (std::size_t stop = kStart; stop < object.size(); ++stop) {
    ResetMirror();
    {
      // The limit ends with this block, since it would also hinder ResetMirror in the next round.
      const FileSizeLimit limit(stop);
      EXPECT_THROW(std::ignore = range.MergeInto(path), std::system_error);
    }
    // The packets being filled in must still lack their start codes wherever the merge stopped,
    // and the last one, whole from the beginning, must not suffer.
    ASSERT_EQ(Packets(), "--P") << stop;
  }
  EXPECT_TRUE(range.MergeInto(path));
  EXPECT_EQ(ReadFile(path), object);
}

TEST_F(MirrorRangeTest, APacketThatTheRangeCutsOffIsNeitherSealedNorUnsealed) {
  // The first range ends just after the three bytes of the second packet's start code, which must
  // not appear without the rest. The second ends behind the codes inside the payload, which must
  // not pass for packets. The third ends within the last packet, which the mirror already has
  // whole and must keep.
  const std::pair<s3::ByteRange, const char*> cases[] = {{{kStart, kPacket + 3}, "P-P"},
                                                         {{0, kStart + kPacket + 70}, "P-P"},
                                                         {{kStart + kPacket, kPacket + 40}, "-PP"}};
  for (const auto& [range, packets] : cases) {
    ResetMirror();
    WorkingFile working(path);
    // The working file ends with the range, so bytes beyond it cannot be borrowed to complete a
    // packet.
    working.Write(0, object.substr(0, static_cast<std::size_t>(range.End())));
    EXPECT_TRUE(MirrorRange(working, range, false).MergeInto(path));
    EXPECT_EQ(Packets(), packets);
  }
}

}  // namespace
}  // namespace qo::archiving
