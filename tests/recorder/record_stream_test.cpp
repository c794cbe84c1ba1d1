// When a record stream gives up on a slot that waits, and when it closes its recording.

#include <gmock/gmock.h>

#include <filesystem>

#include "recorder/dispatcher.h"
#include "support/device_xml.h"
#include "support/fake_eventer.h"
#include "support/files.h"
#include "support/log_capture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace xml;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::uint32_t kProvider = 0x00030100;  // Channel 0 of encoder 0 of device 1.

// A drive that always has room.
class RoomyDrives final : public CFileSystem {
 public:
  using CFileSystem::CFileSystem;

 private:
  std::optional<DiskSpace> GetDiskSpace(const std::string& /*drive*/) const override {
    return DiskSpace{100ULL << 30, 100ULL << 30};
  }
};

// Input 0 is recorded all the time.
class RecordStreamClock : public testing::Test {
 protected:
  // The path and its directory come before Initialize, so that the drive is there for it to find.
  // The configuration creates the stream of kProvider, and its returned text is then forgotten, so
  // that the tests see frames alone.
  RecordStreamClock() {
    ::setenv("QARV_MNT_PATH", drive.c_str(), 1);
    std::filesystem::create_directories(drive);
    file_system.Initialize();
    const std::string text = Configuration(Input(0), Encoder(0, Channel(0)));
    {
      SQueuedMsg message{.kind = SQueuedMsg::Kind::kConfiguration,
                         .buffer{host, text.data(), static_cast<std::uint32_t>(text.size())}};
      dispatcher.ProcessMessage(message, host.clock.Steady());
    }
    host.TakeHandedBack();
  }

  // An I-frame, which ends the group before it.
  void Send(const char* bytes) {
    // The frame is stamped with the manual clock's time in whole seconds. Tests recognise it by
    // the address of its byte when it comes back.
    SQueuedMsg message{
        .kind = SQueuedMsg::Kind::kWritten,
        .buffer{host, bytes, 1},
        .source = kProvider,
        .category = TOVAK_CATEGORY_MEDIA,
        .payload{.seconds = static_cast<std::uint32_t>(EpochSeconds(host.clock.Wall())),
                 .kind = TOVAK_FRAME_I}};
    dispatcher.ProcessMessage(message, host.clock.Steady());
  }

  // The result is used unchecked, which relies on the constructor's configuration having created
  // the stream.
  CRecordStream& Stream() { return *streams.FindRecorderOf(ProviderId{kProvider}); }

  TempWorkingDir scratch;
  const std::string drive = scratch / "drives/0/";
  LogCapture log{LogLevel::kWarning};
  FakeEventer host;
  RoomyDrives file_system{host, host.clock};
  RecorderServices services{host, host.clock, file_system};
  StreamList streams{services};
  Dispatcher dispatcher{services, streams};
};

TEST_F(RecordStreamClock, ASlotIsEmptiedOnceItsOldestFrameHasWaitedMoreThanFiveMinutes) {
  const char first[] = "1";
  Send(first);
  host.clock.Advance(300s);
  // Exactly 300 s is still within the limit; one more millisecond empties the slot.
  Stream().CheckStall(host.clock.Steady());
  EXPECT_THAT(host.TakeHandedBack(), IsEmpty());
  host.clock.Advance(1ms);
  Stream().CheckStall(host.clock.Steady());
  EXPECT_THAT(host.TakeHandedBack(), ElementsAre(first));

  // A frame that arrives in a stalled slot goes with what waited there.
  const char second[] = "2";
  const char third[] = "3";
  Send(second);
  host.clock.Advance(300001ms);
  Send(third);
  // The third frame is new, yet it goes back together with the second instead of starting a group
  // in the emptied slot.
  EXPECT_THAT(host.TakeHandedBack(), ElementsAre(second, third));
  EXPECT_EQ(services.stats.stalls, 2);
  EXPECT_THAT(FilesBelow(drive, ".ps"), IsEmpty());
}

TEST_F(RecordStreamClock, ARecordingIsClosedFiveMinutesAfterItWasOpened) {
  Send("1");
  Send("2");
  // The second I-frame completes the group of the first, and writing that group opens the file.
  // The clock has not moved, so the five minutes run from here.
  ASSERT_THAT(FilesBelow(drive, ".ps"), testing::SizeIs(1));
  host.clock.Advance(300s - 1ms);
  Stream().RollIfOld();
  EXPECT_EQ(services.stats.file_rolls, 0);
  // Unlike the wait of a frame, the age of a recording reaches its limit at exactly 300 s.
  host.clock.Advance(1ms);
  Stream().RollIfOld();
  EXPECT_EQ(services.stats.file_rolls, 1);
}

}  // namespace
}  // namespace brask::tovak
