// Making room on real drives: what is deleted, and what the host and the cameras get for it.

#include "endurance/endurance_fixture.h"
#include "support/device_xml.h"
#include "support/storage_xml.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using std::chrono::days;

constexpr std::uint32_t kBookmarkedStream = 0x00030180;  // Encoder 0 of device 1.
constexpr std::uint32_t kDeletableStream = 0x00030280;   // Encoder 0 of device 2, without a rule.
constexpr std::uint64_t kMagnification = 1024;           // A MiB on the drive shows as a GiB.

// One drive of 10 GiB, which the module has not tested yet, and a camera that wants to record.
class MakingRoom : public EnduranceTest {
 protected:
  MakingRoom() : EnduranceTest({.cameras = {{.device = 3}}}) {
    machine.SetDrive(tmpfs.Path(), {.magnification = kMagnification});
  }
  ~MakingRoom() override { Stop(); }

  // A recording that takes `mib` MiB of the drive, `age` before the start of filming.
  std::string Put(std::chrono::hours age, std::uint32_t stream, std::uint64_t mib) {
    const std::string path = PutRecording(tmpfs.Path(), kTestEpoch - age, stream);
    WriteFile(tmpfs.Path() + path,
              std::string(static_cast<std::size_t>((mib << 20) / kMagnification), 'x'));
    return path;
  }
  // Another program's file, of `gib` GiB.
  void PutBallast(std::uint64_t gib) {
    WriteFile(tmpfs.Path() + "ballast",
              std::string(static_cast<std::size_t>((gib << 30) / kMagnification), 'b'));
  }

  // The posts that answer a request to reserve `gb`.
  std::vector<std::string> Reserve(int gb) {
    TakeXml();
    host->SendStatus(Format(R"(<Qarv><Storage ID="327680"><Reservation GUID="job" Command="4" )"
                            R"(ReserveGB="%d"/></Storage></Qarv>)",
                            gb));
    return TakeXml();
  }

  std::vector<std::string> Left() const { return FilesBelow(tmpfs.Path(), ".ps"); }
  // What making room logged.
  std::vector<std::string> RoomLog() {
    auto lines = TakeLog();
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("0 GRV"); });
    return lines;
  }

  Tmpfs tmpfs{scratch / "drives/1/", 10 << 20};
};

struct Reservation {
  const char* name;
  int bookmarked_gib;  // in recordings of 1 GiB, older than all others
  int deletable_gib;   // likewise
  int ballast_gib;
  int reserve_gb;
  int deleted;  // the oldest of the deletable recordings
};

void PrintTo(const Reservation& reservation, std::ostream* out) { *out << reservation.name; }

// Each drive holds about 1 GiB free besides what the row puts on it.
const Reservation kReservations[] = {
    {"BookmarkedFootageLeavesTooLittle", 3, 6, 0, 9, 0},
    {"AnotherProgramsFileLeavesTooLittle", 0, 3, 6, 5, 0},
    {"EnoughMayGo", 3, 6, 0, 3, 3},
    {"AllThatMayGoIsJustEnough", 3, 6, 0, 6, 6},
};

class AReservation : public MakingRoom, public WithParamInterface<Reservation> {};

TEST_P(AReservation, DeletesOldestFirstOnlyWhenThatReachesTheAmount) {
  const Reservation& row = GetParam();
  std::vector<std::string> deletable;
  for (int n = 0; n < row.bookmarked_gib; ++n) Put(days{20} - n * 1h, kBookmarkedStream, 1024);
  for (int n = 0; n < row.deletable_gib; ++n) {
    deletable.push_back(Put(days{10} - n * 1h, kDeletableStream, 1024));
  }
  PutBallast(row.ballast_gib);
  const std::vector<std::string> before = Left();
  StartRecorder();
  const WallSeconds end = kTestEpoch - days{19};
  host->Configure(xml::Message(CasesXml(BookmarkXml("b", 1, kTestEpoch - days{21}, end))));

  const auto answer = Reserve(row.reserve_gb);
  if (row.deleted == 0) {
    EXPECT_THAT(answer, Contains(AllOf(HasSubstr(R"(ReserveGB="0")"), Not(HasSubstr("OutDir")))));
    EXPECT_THAT(Left(), ElementsAreArray(before));
    EXPECT_THAT(RoomLog(), Not(Contains(StartsWith("0 GRV rm:"))));
  } else {
    EXPECT_THAT(answer, Contains(AllOf(HasSubstr(Format(R"(ReserveGB="%d")", row.reserve_gb)),
                                       HasSubstr(R"(OutDir=")" + tmpfs.Path()))));
    std::vector<std::string> left = before;
    for (int n = 0; n < row.deleted; ++n) std::erase(left, deletable[n]);
    EXPECT_THAT(Left(), ElementsAreArray(left));
  }
}

INSTANTIATE_TEST_SUITE_P(MakingRoom, AReservation, ValuesIn(kReservations));

struct FullDrive {
  const char* name;
  std::uint64_t recording_mib;  // of each of three deletable recordings
  bool records;
};

void PrintTo(const FullDrive& drive, std::ostream* out) { *out << drive.name; }

// Another program has filled the drive to its last block, so that even the module's test fails
// for want of room. Room is made only when what may go adds up to the 1 GB of a recording.
const FullDrive kFullDrives[] = {
    {"TooLittleMayGo", 300, false},
    {"EnoughMayGo", 1100, true},
};

class AFullDrive : public MakingRoom, public WithParamInterface<FullDrive> {};

TEST_P(AFullDrive, GetsRoomMadeIfEnoughMayGo) {
  const FullDrive& row = GetParam();
  std::vector<std::string> old;
  for (int n = 0; n < 3; ++n) {
    old.push_back(Put(days{3} - n * 1h, kDeletableStream, row.recording_mib));
  }
  tmpfs.Fill();
  StartRecorder();
  footage.ExcuseLosses(!row.records);
  Record(1min);
  footage.ExcuseLosses(false);

  const auto posts = TakeXml();
  EXPECT_THAT(posts, Not(Contains(HasSubstr("Write error"))));
  const auto left = Left();
  if (row.records) {
    EXPECT_THAT(left,
                ElementsAre(old[1], old[2], StartsWith(FormatLocal(kTestEpoch, "%Y/%m/%d/%H/"))));
    EXPECT_GT(VerifyAll(), 0U);
  } else {
    EXPECT_THAT(left, ElementsAreArray(old));
    EXPECT_THAT(posts, Contains(HasSubstr("Recording Not Possible")));
    EXPECT_THAT(RoomLog(), Not(Contains(StartsWith("0 GRV rm:"))));
  }
}

INSTANTIATE_TEST_SUITE_P(MakingRoom, AFullDrive, ValuesIn(kFullDrives));

// A full drive's test says nothing of its health, so the drive is tested again once room is made:
// here another program has left a file in the module's test directory since the last report.
TEST_F(MakingRoom, AFullDriveThatFailsItsTestOnceRoomIsMadeIsNotChosen) {
  std::vector<std::string> old;
  for (int n = 0; n < 3; ++n) old.push_back(Put(days{3} - n * 1h, kDeletableStream, 1100));
  tmpfs.Fill();
  StartRecorder();
  Advance(1min);
  EXPECT_THAT(TakeXml(), Not(Contains(HasSubstr("Write error"))));

  WriteFile(tmpfs.Path() + "tovak/notes", "");
  const auto answer = Reserve(1);
  EXPECT_THAT(answer, Contains(AllOf(HasSubstr(R"(ReserveGB="0")"), Not(HasSubstr("OutDir")))));
  EXPECT_THAT(answer, Contains(HasSubstr(R"(Message="Write error")")));
  EXPECT_THAT(Left(), ElementsAre(old[1], old[2]));
}

}  // namespace
}  // namespace brask::tovak
