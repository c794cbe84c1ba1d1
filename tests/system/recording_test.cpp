#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "container/ps_file.h"
#include "support/device_xml.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using namespace xml;
using standin::Bytes;
using standin::Camera;
using standin::Frame;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

constexpr Camera kCamera{.device = 1};
constexpr Camera kMicrophone{.device = 1, .input = 16};
// The hour in which the test clock starts. A recording's name adds the minute and second of its
// first frame and its stream: one begun five minutes later is 0500-00030180.ps.
const std::string kHour = "2025/06/02/10/";

// A frame as read back. `packet` is a copy that outlives the read buffer, so use it rather than
// the spans inside `info`.
struct Stored {
  SPsFrameInfo info;
  Bytes packet;
};

std::vector<Stored> ReadRecording(const std::string& path) {
  SPsFile file;
  EXPECT_EQ(PsFileOpen(file, path), PsResult::kOk) << path;
  std::vector<Stored> frames;
  // One buffer serves every read, so each packet is copied out before the next. It must hold the
  // largest packet of these tests, about 1000 bytes of media and a header.
  Bytes buffer(4096);
  for (std::uint32_t n = 0; n < PsFileGetFrameCount(file, kPsWholeRecording); ++n) {
    SPsFrameInfo info{.stream = kPsWholeRecording, .ordinal = n, .packet_buffer = buffer};
    EXPECT_EQ(PsFileReadFrame(file, info), PsResult::kOk);
    frames.push_back({info, Bytes(info.packet.begin(), info.packet.end())});
  }
  return frames;
}

// The tests use mode 2 for continuous recording, 1 for recording on motion, and 0 where only an
// event or time lapse should write. `running` marks the encoder as running, which lets a recording
// survive the reconfiguration.
std::string OneCamera(int mode, const std::string& motion = "", bool running = false) {
  return Configuration(Input(0, mode, "", motion), Encoder(0, Channel(0), running));
}

class Recorder : public SystemTest {
 protected:
  // One letter a frame: 'I', 'p', 'm' for a P-frame with motion, or 'u' for audio.
  void Send(char letter, std::int64_t time_ms, const Camera& camera = kCamera) {
    // Any letter but 'I' and 'u' makes a P-frame; 'm' differs from 'p' only by its flag, which
    // IsSame does not compare.
    const auto kind = letter == 'I'   ? TOVAK_FRAME_I
                      : letter == 'u' ? TOVAK_FRAME_AUDIO
                                      : TOVAK_FRAME_P;
    const Frame frame = camera.MakeFrame(time_ms, static_cast<std::uint8_t>(kind), 1000,
                                         letter == 'm' ? TOVAK_FLAG_MOTION : 0);
    sent_.emplace_back(letter, frame);
    host->SendFrame(frame);
  }

  // Four frames a second.
  void Film(std::string_view letters, const Camera& camera = kCamera) {
    // The clock also moves after the last letter, so a film of n letters takes n times 250 ms and
    // the next one continues without a gap.
    for (const char letter : letters) {
      Send(letter, NowMs(), camera);
      Advance(250ms);
    }
  }

  // The letters sent, with a '.' for each frame that is not on the drive, intact and in its place.
  std::string Recorded() {
    // The worker must have finished with the frames sent before the files are read. After Stop
    // there may be no host left to wait for.
    if (host) host->Sync();
    std::string letters(sent_.size(), '.');
    std::size_t next = 0;
    for (const std::string& name : Recordings()) {
      for (const Stored& stored : ReadRecording(drive + name)) {
        while (next < sent_.size() && !IsSame(stored, sent_[next].second)) ++next;
        if (next == sent_.size()) return "a stray frame in " + name;
        letters[next] = sent_[next].first;
        ++next;
      }
    }
    return letters;
  }

  std::vector<std::string> Recordings() const { return FilesBelow(drive, ".ps"); }

 private:
  // The stored packet starts with a header that the sent media lacks, so only what follows it is
  // compared. A frame sent with extra data would not match.
  static bool IsSame(const Stored& stored, const Frame& sent) {
    return PsFileFrameTimeScaled(stored.info, 1000) == sent.time_ms &&
           static_cast<std::uint8_t>(stored.info.kind) == sent.kind &&
           std::ranges::equal(std::span(stored.packet).subspan(kPsPacketHeaderSize), sent.media);
  }

  std::vector<std::pair<char, Frame>> sent_;
};

TEST_F(Recorder, ContinuousModeWritesEachGroupWhenTheNextBeginsAndReturnsItsBuffersAfterwards) {
  std::atomic<std::size_t> stored_at_first_return = 0;
  std::atomic<bool> watching = false;
  Start({.observer = [&](const SHostEventRecord& record) {
    // The exchange lets only the first hand-back after arming read the file. Finding all four
    // frames then shows that the group was on the drive before any of its buffers went back.
    if (record.category == TOVAK_CATEGORY_HAND_BACK && watching.exchange(false)) {
      stored_at_first_return = ReadRecording(drive + Recordings().at(0)).size();
    }
    return 0;
  }});
  host->Configure(OneCamera(2));
  Film("pIppp");
  EXPECT_THAT(Recordings(), IsEmpty());
  watching = true;
  Film("IpmpIp");
  Stop();
  EXPECT_EQ(stored_at_first_return, 4U);
  EXPECT_EQ(Recorded(), ".IpppIpmp..");
}

// The m is frame 14, at 3500 ms. One second earlier, 2500 ms, lies in the group that starts at
// frame 8, and writing begins with that I-frame. The 600 ms afterwards end at 4100 ms, which takes
// in frame 16 at 4000 ms but not frame 17 at 4250 ms.
TEST_F(Recorder, MotionModeWritesFromThePreMotionGroupThroughThePostMotionTime) {
  Start();
  host->Configure(OneCamera(1, "BeginThreshold='500' PreMotion='1000' PostMotion='600'"));
  Film("IpppIpppIpppIpmpIpppIpppIpppIpppI");
  EXPECT_EQ(Recorded(), "........IpppIpmpI................");
}

TEST_F(Recorder, AnEventClaimsTheFramesHeldForThePreEventTime) {
  Start();
  host->Configure(Message(Devices(Parts(Input(0, 0), Encoder(0, Channel(0)))) +
                          Tag("Events", "ID='655360'", Event(3, Parts(Input(0))))));
  // Motion alone writes nothing in mode 0, so the m in the first group stays a dot.
  Film("ImppIpppIpppIpppIp");
  // After 18 frames the clock stands at 4500 ms, so the event starts at 2500 ms, within the group
  // that begins with frame 8. That whole group is claimed from the cache.
  host->SendStatus(Message(Devices(Parts(RecordEvent(0, 1, true, NowMs() - 2000)))));
  Film("ppIp");
  // The event ends at 5500 ms, the time of the next frame, number 22. That frame is still written;
  // frame 23, 250 ms later, is not.
  host->SendStatus(Message(Devices(Parts(RecordEvent(0, 1, false, NowMs())))));
  Film("ppIpppIpppIpppI");
  EXPECT_EQ(Recorded(), "........IpppIpppIpppIpp..............");
}

TEST_F(Recorder, SteeringRecordsInMotionModeUntilEveryMovementHasStopped) {
  Start();
  host->Configure(OneCamera(1));
  // Each opcode is followed by one pair of frames. Recording starts at 33 and goes on through the
  // second 31, because what 52 began is still under way; 54 ends it. Then 17 starts it anew and
  // the last 31 alone ends it. The first 31 has nothing to stop.
  for (const int opcode : {31, 33, 52, 32, 31, 54, 17, 31}) {
    host->SendStatus(Ptz(0, opcode), TOVAK_CATEGORY_PTZ);
    // Neither of these two messages may affect input 0: the first carries a second category bit,
    // the other names input 1.
    host->SendStatus(Ptz(0, 34), TOVAK_CATEGORY_PTZ | TOVAK_CATEGORY_STATUS);
    host->SendStatus(Ptz(1, 34), TOVAK_CATEGORY_PTZ);
    Film("Ip");
  }
  Film("I");
  EXPECT_EQ(Recorded(), "..IpIpIpIp..Ip...");
}

// I-frames come every 500 ms. Those kept are frames 0, 6 and 12, at 0, 1500 and 3000 ms: frame 6
// is the last one before 1600 ms have passed, as the next comes at 2000 ms.
TEST_F(Recorder, TimeLapseWritesSingleIFramesAlsoAfterARestart) {
  Start();
  host->Configure(OneCamera(0));
  host->Configure(StorageUpdate("TimeLapse='1600'"));
  Film("IpIpIpIpIpIpIpI");
  Start();
  // The interval is not sent again. Frame 15 can be written in mode 0 only if the setting has
  // outlived the restart.
  host->Configure(OneCamera(0));
  Film("IpIpI");
  EXPECT_EQ(Recorded(), "I.....I.....I..I....");
}

// Frame 9 has motion and a post-motion time of five seconds, yet neither it nor any other P-frame
// may be written, since its I-frame would be missing from the recording.
TEST_F(Recorder, TimeLapseWritesNoFrameThatCannotBeDecodedAlone) {
  Start();
  host->Configure(OneCamera(0, "BeginThreshold='500' PostMotion='5000'"));
  host->Configure(StorageUpdate("TimeLapse='1600'"));
  Film("IpppIpppImppIpppIpppI");
  EXPECT_EQ(Recorded(), "I...I...........I....");
  EXPECT_THAT(TakeLog(), Contains("50 FFNI on stream 00030100 - in0"));
}

TEST_F(Recorder, ARecordingDescribesItsChannelsAndTakesAudioExtraDataAndPackets) {
  Start();
  host->Configure(Configuration(Input(17), Encoder(1, Channel(1) + AudioChannel(2)), Input(18)));
  const Camera camera{.device = 1, .input = 0x21};
  Frame key = camera.MakeFrame(NowMs(), TOVAK_FRAME_I, 64);
  key.extra = Bytes(100, 0x42);
  host->SendFrame(key);
  host->SendFrame(camera.MakeFrame(NowMs() + 1, TOVAK_FRAME_B, 64));
  // This I-frame ends the group of the key frame and the B-frame, so that both can be read from
  // the drive below.
  Film("I", camera);
  Film("uuuuu", {.device = 1, .input = 0x32});

  const std::string path = drive + kHour + "0000-00030181.ps";
  // Frame 1 is the B-frame. Its stored packet goes back in as a ready-made one, and the I-frame
  // after it brings it to the drive.
  const Bytes packet = ReadRecording(path).at(1).packet;
  host->SendFrame({{camera.Provider(), NowMs()}, packet}, TOVAK_TYPE_PES_PACKET);
  Film("I", camera);
  EXPECT_THAT(TakeLog(), Contains("25 Opened " + path + " [channels v:1 a:1]"));
  Stop();

  SPsFile file;
  ASSERT_EQ(PsFileOpen(file, path), PsResult::kOk);
  EXPECT_EQ(PsFileGetProgramInfo(file)->stream_kind, 0x81);
  const auto video = PsFileGetStreamInfo(file, 1).value();
  const auto audio = PsFileGetStreamInfo(file, 18).value();
  EXPECT_THAT((std::array<int, 6>{video.stream_type, video.stream_id, video.width16, video.height16,
                                  video.input, video.context}),
              ElementsAre(0x1B, 0xE1, 80, 45, 1, 1));
  EXPECT_THAT((std::array<int, 4>{audio.stream_type, audio.stream_id, audio.sample_rate,
                                  audio.buffer_samples}),
              ElementsAre(0x90, 0xC2, 8000, 320));
  EXPECT_EQ(video.name + audio.name, "in17in18");
  // Five audio frames were sent; the newest was still cached, so four are counted.
  EXPECT_EQ(PsFileGetFrameCount(file, 18), 4U);

  const auto frames = ReadRecording(path);
  // Three video frames, four of audio and the packet sent again make eight; the last I-frame is
  // never written.
  ASSERT_EQ(frames.size(), 8U);
  EXPECT_EQ(frames[0].packet.size(), kPsPacketHeaderSize + 116 + 64);
  EXPECT_EQ(frames[7].info.kind, PsFrameKind::kB);
  // Only the 64 bytes of media at the end are compared, so the header of the packet may differ.
  EXPECT_TRUE(std::equal(packet.end() - 64, packet.end(), frames[7].packet.end() - 64));
}

TEST_F(Recorder, RollsOverAtFiveMinutesAndReportsTheInputIdleInBetween) {
  Start();
  host->Configure(OneCamera(2));
  const std::string first = drive + kHour + "0000-00030180.ps";
  const std::string second = drive + kHour + "0500-00030180.ps";
  // The report of a recording input gives the time of its first frame.
  Film("IpIp");
  EXPECT_THAT(
      TakeXml(),
      Contains(HasSubstr(R"(RecordIdle="0" Time="1748858400" Milliseconds="0" Path=")" + first)));
  // Film has moved the clock to 1000 ms, so this frame arrives at 300,249 ms. It ends the group
  // that began at 500 ms, which still goes into the first file.
  Advance(299'249ms);
  Film("I");
  EXPECT_THAT(TakeLog(), Not(Contains(HasSubstr("Closed"))));

  // Once by a group that is written between two ticks, and once by the tick.
  Advance(251ms);
  // This frame, at 300,750 ms, gets the group of the one at 300,249 ms written. That group no
  // longer fits the five minutes, so it closes the first file, whose last frame was at 750 ms, and
  // opens the one named 0500.
  Film("I");
  EXPECT_THAT(TakeLog(), Contains("25 Closed " + first + " [frames:4, clips:1]"));
  EXPECT_THAT(
      TakeXml(),
      IsSupersetOf(
          {HasSubstr(R"(RecordIdle="1" Time="1748858400" Milliseconds="750" Path=")" + first),
           HasSubstr(R"(RecordIdle="0" Time="1748858700" Milliseconds="249" Path=")" + second)}));
  // The frame at 300,750 ms waits for a successor that never comes. The stall check drops it,
  // which is the dot in the result, and the second file is closed with its one frame.
  Advance(300s);
  EXPECT_THAT(TakeLog(),
              IsSupersetOf({"50 Stall on stream 00030100 - in0" + std::string(),
                            "25 Closed " + second + " [frames:1, clips:1]",
                            "25 Stalls:1 File Rolls:2 GRV Fails:0 Open Fails:0 Store Fails:0" +
                                std::string()}));
  EXPECT_EQ(Recorded(), "IpIpI.");
}

// A stream that the configuration no longer names ends its recording as any close does.
TEST_F(Recorder, AStreamThatIsNoLongerConfiguredClosesItsRecordingAndDropsItsCache) {
  Start();
  host->Configure(OneCamera(2));
  Film("IpI");
  const std::string path = drive + kHour + "0000-00030180.ps";
  // Clears the lines and posts of the start, so that those found below stem from the new
  // configuration.
  TakeLog();
  TakeXml();
  host->Configure(Configuration("", ""));
  EXPECT_THAT(TakeLog(), Contains("25 Closed " + path + " [frames:2, clips:1]"));
  EXPECT_THAT(TakeXml(), Contains(AllOf(HasSubstr(R"(RecordIdle="1")"), HasSubstr(path))));
  Advance(60s);
  // The I-frame that ended the written group was itself cached, with no group to follow; it counts
  // as dropped.
  EXPECT_THAT(TakeLog(), Contains(HasSubstr("Dropped[I:1 P:0 B:0 Audio:0]")));
  EXPECT_EQ(Recorded(), "Ip.");
}

// The recordings are closed when archive targets add or take away a record drive, and only then.
TEST_F(Recorder, ArchivesThatChangeTheRecordDrivesCloseTheRecordings) {
  const std::string iscsi = scratch / "iscsi";
  std::filesystem::create_directory(iscsi);
  machine.SetDrive(iscsi + '/', {.capacity_gb = 100});
  Start();
  host->Configure(OneCamera(2));
  Film("IpI");
  const auto archives = [&](const std::string& targets) {
    // The film after each message is needed because a new file appears only when a group is
    // written.
    host->Configure(Message(Tag("Archives", "ID='3735552'", targets)));
    Film("IpI");
    return Recordings().size();
  };
  // An empty list of targets leaves the drives as they were, so the open recording goes on in its
  // one file.
  EXPECT_EQ(archives(""), 1U);
  // Recordings() looks below `drive` only, so the second file expected here was begun on the old
  // drive and not on the target.
  EXPECT_EQ(archives(R"(<Portal><Target ID="3" Enabled="1"><Partition MountPoint=")" + iscsi +
                     R"("/></Target></Portal>)"),
            2U);
}

TEST_F(Recorder, NoRecordingIsOverwrittenWithinOneSecond) {
  Start();
  for (int n = 0; n < 3; ++n) {
    // The encoder is not marked as running, so each round closes the recording before it. The
    // clock stands still, which gives all three the same name but for the letter added to the
    // later ones.
    host->Configure(OneCamera(2));
    // The second I-frame only gets the first one written; the next configuration drops it from the
    // cache.
    for (const int frame : {0, 1}) Send('I', NowMs() + 2 * n + frame);
  }
  EXPECT_EQ(Recorded(), "I.I.I.");
  EXPECT_THAT(Recordings(), ElementsAre(kHour + "0000-00030180.ps", kHour + "0000-00030180a.ps",
                                        kHour + "0000-00030180b.ps"));
}

// The line about the taken name comes between the making of the directory and that of the file.
TEST_F(Recorder, AnHourDirectoryThatVanishesAtTheLastMomentIsMadeAgain) {
  // The name that the recording would take is occupied, which brings about the "Duplicate" line.
  // The observer then removes this file along with the directories, so the empty file does not
  // disturb Recorded.
  WriteFile(drive + kHour + "0000-00030180.ps", "");
  Start({.observer = [&](const SHostEventRecord& record) {
    if (standin::TextOf(record).starts_with("Duplicate"))
      std::filesystem::remove_all(drive + "2025");
    return 0;
  }});
  host->Configure(OneCamera(2));
  Film("IpI");
  EXPECT_EQ(Recorded(), "Ip.");
}

TEST_F(Recorder, ARunningEncoderLosesNoFrameToReconfiguration) {
  Start();
  host->Configure(OneCamera(2));
  std::jthread configurer([this] {
    for (int n = 0; n < 30; ++n) {
      // Marked as running, the encoder keeps its recording and its cache through each of these
      // messages, while the main thread goes on sending.
      host->Configure(OneCamera(2, "", true));
      if (n % 10 == 0) host->Configure(StorageUpdate("", Tag("Drive", "Name='" + drive + "'")));
    }
  });
  std::string letters;
  for (int n = 0; n < 600; ++n) {
    letters += n % 10 == 0 ? 'I' : 'p';
    // The frames are 1 ms apart by their own times and the clock stays put, so no timer mixes in
    // with the reconfiguration.
    Send(letters.back(), NowMs() + n);
  }
  configurer.join();
  Film("I");
  EXPECT_EQ(Recorded(), letters + '.');

  host->Configure(Configuration("", ""));
  Film("I");
  EXPECT_THAT(TakeLog(), IsSupersetOf({"25 deleted record stream 00030180",
                                       "100 write invalid provider ID 00030100!!!"}));
  // Nothing is left with the module: the cached frame went back when its stream was deleted, and
  // the frame after that was refused and returned.
  EXPECT_EQ(host->Loans().Outstanding(), 0U);
}

TEST_F(Recorder, EachLastingFailureToStartIsLoggedOnceAndRecordingResumes) {
  Start();
  host->Configure(OneCamera(2));
  // The full drive costs the groups of frames 0 and 2, the two GRV failures. The group of frame 4
  // is complete only when frame 6 arrives, after space has come back.
  machine.SetDrive(drive, {.otherwise_used_gb = 1000});
  Film("IpIpIp");
  machine.SetDrive(drive, {});
  // A plain file where the year's directory belongs makes opening fail for the groups of frames 4
  // and 6. The group of frame 8, at 2000 ms, is completed after its removal and starts
  // 0002-00030180.ps.
  WriteFile(drive + "2025", "in the way");
  Film("IpIp");
  std::filesystem::remove(drive + "2025");
  Film("IpI");
  EXPECT_EQ(Recorded(), "........IpIp.");

  Advance(60s);
  EXPECT_THAT(TakeLog(),
              AllOf(Contains("50 system 00030180 could not get record volume").Times(1),
                    Contains("25 system 00030180 got a record volume").Times(1),
                    Contains("75 Start " + drive + kHour + "0001-00030180.ps error -2"),
                    Contains(StartsWith("75 Start ")).Times(1),
                    Contains("25 Started " + drive + kHour + "0002-00030180.ps"),
                    Contains("25 Stalls:0 File Rolls:0 GRV Fails:2 Open Fails:2 Store Fails:0")));
}

// The host hears of a stream's frames in the order in which it sent them: each written frame comes
// back before any later frame, also one that is refused at once, and a write that fails reports
// the input idle after the frames it wrote and before those it could not.
TEST_F(Recorder, BuffersComeBackAndTheInputIsReportedInTheOrderOfTheFrames) {
  std::mutex mutex;
  std::vector<std::string> heard;
  std::map<const void*, int> numbers;
  Start({.observer = [&](const SHostEventRecord& record) {
    const std::lock_guard lock(mutex);
    const std::string_view text = standin::TextOf(record);
    if (record.category == TOVAK_CATEGORY_HAND_BACK && numbers.contains(record.data)) {
      heard.push_back(std::to_string(numbers[record.data]));
    } else if (text.find("RecordIdle=") != std::string_view::npos) {
      heard.emplace_back(text.find(R"(RecordIdle="1")") != std::string_view::npos ? "idle" : "rec");
    }
    return 0;
  }});
  host->Configure(OneCamera(2));
  // Whatever the configuration causes to be posted must have been heard before the list is
  // cleared, or it would mix with the frames.
  host->Sync();
  {
    const std::lock_guard lock(mutex);
    heard.clear();
  }

  std::vector<Frame> frames;
  // Room for all seven frames keeps them in place while they grow in number, as the addresses of
  // their media are lent and serve as keys.
  frames.reserve(7);
  const auto lend = [&](char letter, const Camera& camera = kCamera) {
    const std::uint8_t kind = letter == 'I' ? TOVAK_FRAME_I : TOVAK_FRAME_P;
    const Frame& frame = frames.emplace_back(camera.MakeFrame(NowMs(), kind, 1000));
    {
      const std::lock_guard lock(mutex);
      // The number is entered before the frame is lent, since the worker may hand it back at once.
      numbers[frame.media.data()] = static_cast<int>(frames.size() - 1);
    }
    host->LendFrame(frame, frame.media);
  };
  // The third frame ends the first group, and the fourth has no channel: it is refused at once.
  lend('I');
  lend('p');
  Advance(250ms);
  lend('I');
  lend('p', {.device = 1, .input = 5});
  lend('p');
  lend('p');
  Advance(250ms);

  {
    // Two packets are in the file already. With about 1000 bytes each, frames 2 and 4 still fit
    // below 4500 and frame 5 does not, so it comes back after the idle report.
    const FileSizeLimit room_for_two_more_packets(kPsDataStart + 4500);
    lend('I');
    host->Sync();
  }

  {
    const std::lock_guard lock(mutex);
    EXPECT_THAT(heard, ElementsAre("rec", "0", "1", "3", "2", "4", "idle", "5"));
  }
  // Only the frame still cached waits for the end.
  Stop();
  // The list is read without the lock here, as the worker that wrote to it has ended.
  EXPECT_THAT(heard, ElementsAre("rec", "0", "1", "3", "2", "4", "idle", "5", "6"));
}

// What the work leaves of a message's buffer is back with the host before the timers that run after
// the message post anything: here a refused frame's, before the stall check drops a cached frame.
TEST_F(Recorder, AMessageComesBackBeforeTheTimersThatFollowIt) {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<const void*, std::string> names;
  std::vector<std::string> heard;
  bool clock_moved = false;
  const auto heard_gate = [&] { return std::ranges::count(heard, "gate") != 0; };
  Start({.observer = [&](const SHostEventRecord& record) {
    std::unique_lock lock(mutex);
    if (record.category == TOVAK_CATEGORY_HAND_BACK && names.contains(record.data)) {
      heard.push_back(names[record.data]);
      // The worker stays in this message's turn until the clock has moved and the next frame waits.
      if (heard.back() == "gate") {
        changed.notify_all();
        // Waiting releases the mutex, so the test thread can go on. The two minutes keep a failure
        // from hanging the run.
        changed.wait_for(lock, 2min, [&] { return clock_moved; });
      }
    } else if (standin::TextOf(record).starts_with("Stall on stream")) {
      heard.emplace_back("stall");
    }
    return 0;
  }});
  host->Configure(OneCamera(2));
  const Camera stranger{.device = 2};  // It has no channel, so its frames come back at once.
  const Frame cached = kCamera.MakeFrame(NowMs(), TOVAK_FRAME_I, 100);
  const Frame gate = stranger.MakeFrame(NowMs(), TOVAK_FRAME_I, 100);
  const Frame refused = stranger.MakeFrame(NowMs(), TOVAK_FRAME_I, 100);
  {
    const std::lock_guard lock(mutex);
    names = {{cached.media.data(), "cached"},
             {gate.media.data(), "gate"},
             {refused.media.data(), "refused"}};
  }
  host->LendFrame(cached, cached.media);
  // The frame must be in the stream's cache before the clock moves, as only then has the stall
  // check something to drop.
  host->Sync();
  host->LendFrame(gate, gate.media);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 2min, heard_gate));
    // While the worker is held, the clock passes the five minutes and the refused frame enters the
    // queue. On its release the worker thus finds both a message and timers that are due, and
    // their order shows in `heard`.
    machine.clock.Advance(301s);
    host->LendFrame(refused, refused.media);
    clock_moved = true;
  }
  changed.notify_all();
  Stop();
  EXPECT_THAT(heard, ElementsAre("gate", "refused", "stall", "cached"));
}

// The worker writes every group itself: recording adds no thread to the one that Open starts.
TEST_F(Recorder, RecordsOnTheWorkerAlone) {
  const auto threads = [] {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
  };
  // The sanitizer build leaves out the one check that reads this value.
  [[maybe_unused]] const std::ptrdiff_t at_start = threads();
  Start();
  const std::ptrdiff_t opened = threads();
#ifndef __SANITIZE_THREAD__  // which starts a thread of its own beside the first
  EXPECT_EQ(opened, at_start + 1);
#endif
  host->Configure(OneCamera(2));
  Film("IpppIpppI");
  EXPECT_EQ(threads(), opened);
  EXPECT_EQ(Recorded(), "IpppIppp.");
}

// The drive has room for one reservation only, so the next recording needs the first one's back.
TEST_F(Recorder, AWriteThatFailsKeepsTheCompleteFramesAndTheNextGroupStartsAnew) {
  machine.SetDrive(drive, {.otherwise_used_gb = 999});
  Start();
  host->Configure(OneCamera(2));
  Film("IpIppp");

  {
    const FileSizeLimit limit(kPsDataStart + 4500);
    // The group of frames 2 to 5 is written here. Two packets are in the file and two more fit
    // under the limit; the fifth fails, which loses frames 4 and 5 and closes the file.
    Film("I");
  }
  // Frame 6 was cached when the write failed, and its group opens a new file once frame 8 arrives.
  Film("pI");

  EXPECT_EQ(Recorded(), "IpIp..Ip.");
  EXPECT_THAT(TakeLog(),
              Contains("75 Closed " + drive + kHour + "0000-00030180.ps - psfile write error -5."));
}

TEST_F(Recorder, ARuleProtectsTheStreamThatRecordsItsInput) {
  // Two old files of 5 GB fill the drive of 10, so the new recording needs one of them removed.
  for (const char* name : {"0000-00030100.ps", "0500-00030101.ps"}) {
    WriteFile(drive + "2025/06/01/10/" + name, "footage");
  }
  machine.SetDrive(drive, {.capacity_gb = 10, .megabytes_per_recording = 5 * 1024});
  Start();
  // The sequence crosses the pairs: channel 0 records input 1, whose rule keeps footage for 30
  // days. The old file of stream 00030100 therefore stays and that of 00030101 goes; matching
  // inputs to streams by number would remove the wrong one.
  host->Configure(
      Configuration(Input(0, 2, Expiration(2, 30)) + Input(1, 2, Expiration(1, 30)),
                    Encoder(0, Sequence(2, {{0, 1}, {1, 0}}) + Channel(0) + Channel(1))));
  Film("II");
  EXPECT_THAT(Recordings(),
              ElementsAre("2025/06/01/10/0000-00030100.ps", kHour + "0000-00030100.ps"));
}

TEST_F(Recorder, TheMinutesStatisticsAccountForEveryFrame) {
  Start();
  host->Configure(Configuration(Input(0, 1), Encoder(0, Channel(0) + AudioChannel(0)), Input(0)));
  Film("pImpI");
  Film("uuuuu", kMicrophone);
  Film("I", {.device = 1, .input = 5});
  host->SendFrame(kCamera.MakeFrame(NowMs(), 4, 100));
  Bytes stump(31);
  stump[2] = 1;
  // Neither packet is a usable one: the first is a byte shorter than the second, which holds
  // nothing but zeros. They make up the two PES rejections.
  for (const Bytes& packet : {stump, Bytes(32)}) {
    host->SendFrame({{kCamera.Provider()}, packet}, TOVAK_TYPE_PES_PACKET);
  }
  host->SendStatus(Message(Tag("Devices", "") + Tag("Storage", "")));
  TakeLog();

  Advance(60s);
  // 6000 bytes in 62.75 seconds.
  EXPECT_THAT(TakeXml(), Contains(HasSubstr(R"(RecordingMbps="0.000730")")));
  auto log = TakeLog();
  std::erase_if(log, [](const std::string& line) { return !line.starts_with("25 "); });
  ASSERT_GE(log.size(), 8U);
  log.resize(8);
  // The nine video events are five filmed frames, the one for input 5, the one of kind 4 and the
  // two packets.
  EXPECT_THAT(
      log,
      ElementsAre(StartsWith("25 MsgQ - InQ:"), StartsWith("25 Wrk - msgcur:0us, msgmin:0us"),
                  "25 eCnt[v:9 a:5 ptz:0 aDev:1 aArc:0 aStg:1 cDev:1 cEvt:0 cArc:0 cStg:0 cCas:0]",
                  "25 Chans[v:1 a:1] InCache[I:1 P:0 B:0 Audio:1]",
                  "25 Frames Rejected[PES:2 Ch:1 FFNI:1] Dropped[I:0 P:1 B:0 Audio:0]",
                  "25 Frames Written[I:1 P:1 B:0 Audio:4 Motion:1 Alarm:0 PTZ:0]",
                  testing::ContainsRegex("^25 Bytes Written - Last:6,?000 "),
                  "25 Stalls:0 File Rolls:0 GRV Fails:0 Open Fails:0 Store Fails:0"));

  // What was written counts in its own minute only.
  Advance(60s);
  EXPECT_THAT(TakeXml(), Contains(HasSubstr(R"(RecordingMbps="0.000000")")));
}

TEST_F(Recorder, TheSectionInWhichAConfigurationBreaksOffIsNotApplied) {
  Start();
  host->Configure(OneCamera(2));
  Film("Ip");
  // This section is complete and names another system, so it takes effect and creates a stream.
  // The one after it breaks off inside device 1; applied, it would take away the channel that is
  // recording.
  const std::string other =
      Tag("Devices", "ID='262144'", Tag("Device", "Number='2'", Parts("", Encoder(0, ""))));
  TakeLog();
  host->Configure("<Qarv>" + other + "<Devices ID='196608'><Device Number='1'><Video/>");
  EXPECT_THAT(TakeLog(),
              ElementsAre("50 skipping msg - Bad XML", "25 created record stream 00040280"));
  // That the group is written proves that the stream of device 1 has kept its channel and its
  // cache.
  Film("I");
  EXPECT_EQ(Recorded(), "Ip.");
}

TEST_F(Recorder, TimerWorkThatThrowsNeitherStopsTheRestNorRunsAgainBeforeItsTime) {
  std::atomic<bool> throwing = false;
  Start({.log_threshold = 0, .observer = [&](const SHostEventRecord& record) {
           const std::string_view text = standin::TextOf(record);
           if (throwing && (text.starts_with("Closed") || text.starts_with("MsgQ") ||
                            text.find("<Storage") != text.npos)) {
             throw std::runtime_error("refused");
           }
           return 0;
         }});
  host->Configure(OneCamera(2));
  Film("II");
  throwing = true;
  // Makes the stream check, the statistics and the storage status due together, and each of them
  // runs into the throwing observer.
  Advance(301s);
  // Nearly another second passes without a second line for any of them: work that failed waits for
  // its next turn like work that succeeded.
  Advance(999ms);
  auto log = TakeLog();
  std::erase_if(log, [](const std::string& line) { return !line.starts_with("75 "); });
  EXPECT_THAT(log, ElementsAre("75 Stream check failed - refused", "75 Statistics failed - refused",
                               "75 Storage status failed - refused"));
  throwing = false;
  Advance(60s);
  EXPECT_THAT(TakeLog(), Contains(StartsWith("25 Stalls:")));
  Stop();
}

// Neither the worker's first line nor the line that reports a failure may take the host down.
TEST_F(Recorder, ALogLineThatTheHostThrowsAtEndsNoThreadAndNoRecording) {
  std::atomic<bool> throwing = false;
  Start({.log_threshold = 0, .observer = [&](const SHostEventRecord& record) {
           const bool line =
               record.category == TOVAK_CATEGORY_LOG && record.type == TOVAK_TYPE_LOG_LINE;
           if (line && (throwing || standin::TextOf(record).starts_with("TOVAK - RecordMgr"))) {
             throw std::runtime_error("refused");
           }
           return 0;
         }});
  host->Configure(OneCamera(2));
  Film("IpI");
  // For a minute every log line throws, including those that would report the failure of another.
  // Frame 2 stays cached meanwhile, and the p that follows still joins its group.
  throwing = true;
  Advance(60s);
  throwing = false;
  Film("pI");
  EXPECT_EQ(Recorded(), "IpIp.");
  Stop();
}

// A host that throws at a hand-back has had its buffer back all the same.
TEST_F(Recorder, AHandBackThatTheHostThrowsAtIsNotRepeated) {
  std::atomic<bool> armed = false;
  Start({.observer = [&](const SHostEventRecord& record) {
    if (record.category == TOVAK_CATEGORY_HAND_BACK && armed.exchange(false)) {
      // The buffer is booked as returned before the throw. Were the module to hand it back again,
      // the ledger would count a stray.
      host->Loans().TakeBack(record.data);
      throw std::runtime_error("refused");
    }
    return 0;
  }});
  host->Configure(OneCamera(2));
  // Waits until the configuration's own buffer is back, so that the armed hand-back is that of a
  // frame.
  host->Sync();
  armed = true;
  Film("IpIpI");
  EXPECT_FALSE(armed);
  EXPECT_EQ(Recorded(), "IpIp.");
  EXPECT_THAT(TakeLog(), Contains("75 Hand-back failed - refused"));
  Stop();
}

}  // namespace
}  // namespace brask::tovak
