// Whether making room can reach its goal, and what that costs while it cannot.

#include "storage/storage_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr std::uint32_t kProtected = 0x00030180;  // Encoder 0 of device 1, which is bookmarked.
constexpr std::uint32_t kDeletable = 0x00030280;  // Encoder 0 of device 2.

// A drive of 10 GB, full of recordings of 1 GB, of which two may go.
class Room : public StorageTest {
 protected:
  Room() {
    capacity_gb[drive] = 10;
    for (int n = 0; n < 8; ++n) PutRecording(drive, kTestEpoch - 30h + n * 1h, kProtected);
    for (int n = 0; n < 2; ++n) PutRecording(drive, kTestEpoch - 40h + n * 1h, kDeletable);
    Start();
    Bookmark();
  }

  void Bookmark(const std::string& id = "b") {
    const WallSeconds start = kTestEpoch - 31h;
    storage->LoadCases(Xml(CasesXml(BookmarkXml(id.c_str(), 1, start, kTestEpoch))));
  }

  // How many recordings the attempt to make room for `gb` sized.
  unsigned SizedToChoose(int gb) {
    recordings_sized = 0;
    EXPECT_EQ(Choose(gb), "");
    return recordings_sized;
  }
};

// While the drives are full, every group of every stream without a recording asks for room.
TEST_F(Room, AShortfallIsCountedOnceASecondUntilWhatMayGoCanChange) {
  EXPECT_EQ(SizedToChoose(3), 2U);
  EXPECT_EQ(SizedToChoose(3), 0U);
  EXPECT_EQ(SizedToChoose(4), 0U);

  eventer.clock.Advance(1s);
  EXPECT_EQ(SizedToChoose(3), 2U);
  reservations.Add({"job", drive, 1});  // Also how a recording starts and ends.
  EXPECT_EQ(SizedToChoose(2), 2U);
  Bookmark("other");
  EXPECT_EQ(SizedToChoose(2), 2U);
  EXPECT_THAT(FilesBelow(drive, ".ps"), SizeIs(10));

  reservations.Remove("job");
  EXPECT_EQ(Choose(2), drive);
  EXPECT_THAT(FilesBelow(drive, ".ps"), SizeIs(8));
}

}  // namespace
}  // namespace brask::tovak
