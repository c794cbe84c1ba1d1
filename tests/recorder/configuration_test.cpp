/*
 * Sends XML messages through a real Dispatcher and looks at the record streams that come of them:
 * which exist, which input sits in which slot and where a provider's frames go. Send handles a
 * text at once, and Layout, Route and Slot read the outcome from the same stream list, so a test
 * can send again and watch the streams change. The IDs are made of bit fields, which the expected
 * strings show in hexadecimal.
 */
#include <gmock/gmock.h>

#include <regex>

#include "base/text.h"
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
using testing::UnorderedElementsAre;

class DeviceConfiguration : public testing::Test {
 protected:
  // Without a category the text goes in as a configuration, with one as a written event of that
  // category. It is handled before Send returns.
  void Send(const std::string& text, std::uint32_t category = 0) {
    const auto kind = category == 0 ? SQueuedMsg::Kind::kConfiguration : SQueuedMsg::Kind::kWritten;
    const auto length = static_cast<std::uint32_t>(text.size());
    SQueuedMsg message{.kind = kind, .buffer{host, text.data(), length}, .category = category};
    dispatcher.ProcessMessage(message, {});
  }

  // Each stream as "<id> x<configured channels>", then "<slot>=<input>" for its slots in use.
  std::vector<std::string> Layout() {
    std::vector<std::string> layout;
    for (const CRecordStream& stream : streams) {
      std::string line = Format("%08X x%d", stream.Id().Value(), stream.links.configured_channels);
      for (unsigned slot = 0; slot < kSlots; ++slot) {
        if (stream.Channel(slot).IsUsed())
          line += Format(" %u=%d", slot, stream.EffectiveInput(slot));
      }
      layout.push_back(line);
    }
    return layout;
  }

  // "<stream>/<slot>" for the frames of a provider.
  std::string Route(std::uint32_t provider) {
    const CRecordStream* stream = streams.FindRecorderOf(ProviderId{provider});
    const auto slot = stream != nullptr ? stream->SlotOf(ProviderId{provider}) : std::nullopt;
    return slot ? Format("%08X/%u", stream->Id().Value(), *slot) : "nowhere";
  }

  // The stream has to exist, as the result of Find is used at once. The reference lasts no longer
  // than the stream, so fetch it again after a configuration.
  const SStreamChannel& Slot(std::uint32_t stream, unsigned slot) {
    return streams.Find(StreamId{stream})->Channel(slot);
  }

  TempWorkingDir scratch;
  LogCapture log{LogLevel::kWarning};
  // Members are built in this order and destroyed in reverse. Those below the host refer to ones
  // above them, so the host has to outlive the streams that hold its buffers.
  FakeEventer host;
  CFileSystem file_system{host, host.clock};
  RecorderServices services{host, host.clock, file_system};
  StreamList streams{services};
  Dispatcher dispatcher{services, streams};
};

TEST_F(DeviceConfiguration, EachEncoderOfEachContextGetsAStreamUntilItIsNoLongerNamed) {
  const std::string motion = "BeginThreshold='100' PreMotion='200' PostMotion='400'";
  const std::string encoder = Encoder(0, Channel(0));
  Send(Message(Devices(Parts(Input(17, 1, "", motion),
                             Encoder(0, Channel(2) + AudioChannel(3)) + Encoder(1, Channel(1))) +
                       Tag("Context", "Number='15'", Parts(Input(0), encoder)) +
                       Tag("Context", "Number='3'", Parts("", encoder)))));
  // A stream ID is the system, 0x100 per device, 0x80 and the encoder, with the context in the top
  // four bits, as in 0xF0030180 for context 15. Audio slots start at 16, so audio channel 3 is
  // slot 19. The default input is 16 per encoder plus the channel: 17 for channel 1 of encoder 1.
  EXPECT_THAT(Layout(), ElementsAre("00030180 x2 2=2 19=3", "00030181 x1 1=17", "F0030180 x1 0=0"));
  // A provider ID has 0x20 per encoder, 0x10 for audio and then the channel: 0x00030113 is audio
  // channel 3 of encoder 0, 0x00030121 is video channel 1 of encoder 1.
  EXPECT_EQ(Route(0x00030113), "00030180/19");
  EXPECT_EQ(Route(0x00030121), "00030181/1");
  EXPECT_EQ(Route(0xF0030100), "F0030180/0");
  // With a BeginThreshold of 100 the PreMotion of 200 comes out as 300 ms, while PostMotion keeps
  // its 400.
  const InputSettings& settings = Slot(0x00030181, 1).settings;
  EXPECT_EQ(std::tie(settings.name, settings.pre_motion, settings.post_motion),
            std::tuple("in17", 300ms, 400ms));

  Send(Configuration("", encoder));
  // 262144 is 0x00040000, another system, so its empty element must leave the stream of 0x00030000
  // alone.
  Send(Message(Tag("Devices", "ID='262144'")));
  EXPECT_THAT(Layout(), ElementsAre("00030180 x1 0=0"));
  EXPECT_EQ(streams.Gauges().video_channels, 1U);
  EXPECT_EQ(streams.Gauges().audio_channels, 0U);

  // The second ID has a bit beside those of its system.
  for (const char* id : {"196608", "16973824"}) {
    // Set up anew on each pass, or the second would find no stream to remove. The disabled device
    // loses its stream although its element still names the encoder.
    Send(Configuration("", encoder));
    Send(Message(Tag("Devices", Format("ID='%s'", id),
                     Tag("Device", "Number='1' Enabled='0'", Parts("", encoder)))));
    EXPECT_THAT(Layout(), IsEmpty()) << id;
  }
}

TEST_F(DeviceConfiguration, SequencedEncodersShareTheVideoSlotsOfOneStream) {
  Send(Configuration("", Encoder(0, Sequence(4, {{0, 7}, {1, -1}, {3, 9}}) + Channel(0) +
                                        Channel(2) + Channel(3) + Channel(1) + AudioChannel(0)) +
                             Encoder(1, Sequence(1, {{0, 5}}) + Channel(0) + AudioChannel(1))));
  // In encoder 0 the sequence gives channel 0 input 7, drops channel 1 with -1, leaves channel 2,
  // which has no entry, at 0 and gives channel 3 input 9. These three fill slots 0 to 2 in turn,
  // so channel 0 of encoder 1 follows in slot 3.
  EXPECT_THAT(Layout(), ElementsAre("000301FF x4 0=7 1=0 2=9 3=5 16=0"));
  EXPECT_EQ(Route(0x00030120), "000301FF/3");
  EXPECT_EQ(Route(0x00030101), "nowhere");

  // A plain encoder in between keeps a stream of its own, and nothing spills into the audio slots.
  Send(Configuration("", Encoder(2, Sequence(15)) + Encoder(0, Channel(4)) +
                             Encoder(3, Sequence(INT_MAX, {{-1, 3}, {256, 3}, {0, 6}}) +
                                            Channel(0) + Channel(1))));
  // The count of 15 in encoder 2 takes slots 0 to 14, which leaves encoder 3 just slot 15, however
  // large its own count. The entries numbered -1 and 256 have no effect.
  EXPECT_EQ(Route(0x00030104), "00030180/4");
  EXPECT_EQ(Route(0x00030160), "000301FF/15");
  EXPECT_EQ(Route(0x00030161), "nowhere");
  EXPECT_EQ(Slot(0x000301FF, 15).input, 6);
  EXPECT_FALSE(Slot(0x000301FF, 17).IsUsed());
}

TEST_F(DeviceConfiguration, NumbersOutOfRangeArePassedOver) {
  const std::string channels =
      Channel(-1) + Channel(16) + Channel(0) + AudioChannel(-1) + AudioChannel(16);
  Send(
      Message(Devices(Parts(Input(-1) + Input(32),
                            Encoder(-1, "") + Encoder(127, "") + Encoder(0, channels) +
                                Encoder(126, Channel(1) + AudioChannel(2)) + Encoder(2, Channel(0)),
                            Input(-1)) +
                      Tag("Context", "Number='0'") + Tag("Context", "Number='16'"))));
  // Encoder 126 is the highest, since 0x80 + 127 would be 0xFF, the ending of the sequenced
  // stream's ID. Its channel 1 defaults to input 126 * 16 + 1 = 2017. Such a video channel is
  // reported and keeps its slot but is not counted, hence x0; the audio channel with 2018 gets no
  // slot.
  EXPECT_THAT(Layout(), ElementsAre("00030180 x1 0=0", "000301FE x0 1=2017", "00030182 x0 0=32"));
  EXPECT_THAT(
      log.Take(),
      UnorderedElementsAre("50 invalid video input number -1", "50 invalid video input number 32",
                           "50 invalid audio input number -1", "50 invalid encoder number -1",
                           "50 invalid encoder number 127", "50 invalid context number 0",
                           "50 invalid context number 16",
                           "50 ID 00030000 device 1 encoder 0 invalid channel -1",
                           "50 ID 00030000 device 1 encoder 0 invalid channel 16",
                           "50 ID 00030000 device 1 encoder 126 channel 1 invalid input 2017",
                           "50 ID 00030000 device 1 encoder 126 channel 2 invalid audio 2018",
                           "50 ID 00030000 device 1 encoder 2 channel 0 invalid input 32"));
}

// The host reads the lines and reports of one system as the outcome of its element.
TEST_F(DeviceConfiguration, EachSystemIsAppliedBeforeTheNextIsRead) {
  Send(Configuration("", Encoder(0, Channel(0))));
  host.TakeStatus();

  LogCapture info{LogLevel::kInfo};
  std::vector<std::string> seen;
  const auto take_reports = [&] {
    static const std::regex report(
        R"re(Devices ID="(\d+)".*Input Number="(\d+)" RecordIdle="(\d)")re");
    for (const std::string& status : host.TakeStatus()) {
      std::smatch match;
      seen.push_back(std::regex_search(status, match, report)
                         ? Format("idle %s/%s=%s", match.str(1).c_str(), match.str(2).c_str(),
                                  match.str(3).c_str())
                         : status);
    }
  };
  // Reports posted before a line are collected ahead of it, so that seen holds lines and reports
  // in the order in which they came. Those after the last line need one more call below.
  info.on_line = [&](const std::string& line) {
    take_reports();
    seen.push_back(line);
  };
  Send(Message(Tag("Devices", "ID='196608'",
                   Tag("Device", "Number='1'", Parts("", Encoder(1, Channel(1))))) +
               Tag("Devices", "ID='262144'",
                   Tag("Device", "Number='1'", Parts(Input(32), Encoder(0, Channel(0)))))));
  take_reports();
  // The capture outlives seen and take_reports, so the callback that refers to them is taken off
  // first.
  info.on_line = nullptr;
  // The reports of system 196608 come before the first line about 262144. Input 0 leaves together
  // with its stream, hence its idle=0.
  EXPECT_THAT(seen,
              ElementsAre("25 created record stream 00030181", "25 deleted record stream 00030180",
                          "idle 196608/0=0", "idle 196608/17=1", "50 invalid video input number 32",
                          "25 created record stream 00040180", "idle 262144/0=1"));
}

TEST_F(DeviceConfiguration, AudioFollowsAnInputWithItsOwnRuleOnlyWhileThatIsAskedFor) {
  const std::string rule = Expiration(1, 30);
  const std::string encoder = Encoder(0, Channel(0) + Channel(1) + Channel(2) + AudioChannel(1));
  const std::string configuration =
      Configuration(Input(0) + Input(1, 2, rule) + Input(2, 2, rule), encoder);
  // Inputs 1 and 2 have a rule of their own and so get a stream each, with the provider ID of
  // their channel; the parent still lists their slots. Audio 1 has a slot in the parent and in the
  // stream of input 1 either way, but counts in one of them: x2 and x1 here, x1 and x2 below.
  const auto apart =
      ElementsAre("00030180 x2 0=0 1=1 2=2 17=1", "00030101 x1 0=1 16=1", "00030102 x1 0=2");
  const auto together =
      ElementsAre("00030180 x1 0=0 1=1 2=2 17=1", "00030101 x2 0=1 16=1", "00030102 x1 0=2");
  Send(configuration);
  EXPECT_THAT(Layout(), apart);
  EXPECT_EQ(Route(0x00030101), "00030101/0");

  // However often a setting or the configuration is repeated, the parent keeps its camera.
  const std::string link = StorageUpdate("PreserveExpirationAudioWithVideo='1'");
  for (const std::string& message : {link, configuration, link}) {
    Send(message);
    EXPECT_THAT(Layout(), together);
    EXPECT_EQ(Route(0x00030111), "00030101/16");
  }
  Send(StorageUpdate("PreserveExpirationAudioWithVideo='0'"));
  EXPECT_THAT(Layout(), apart);
  EXPECT_EQ(Route(0x00030111), "00030180/17");

  // A stream that is on its way out does not take the audio with it.
  Send(link);
  Send(Configuration("", Encoder(0, AudioChannel(1))));
  EXPECT_THAT(Layout(), ElementsAre("00030180 x1 17=1"));
}

TEST_F(DeviceConfiguration, WhatIsTakenFromTheQueueOnceStoppingIsNeitherWrittenNorApplied) {
  Send(Configuration("", Encoder(0, Channel(0))));
  const auto send_frame = [&](const char* bytes) {
    SQueuedMsg message{.kind = SQueuedMsg::Kind::kWritten,
                       .buffer{host, bytes, 1},
                       .source = 0x00030100,
                       .category = TOVAK_CATEGORY_MEDIA,
                       .payload{.kind = TOVAK_FRAME_I}};
    dispatcher.ProcessMessage(message, {});
  };
  // Returned buffers are compared by address, so each frame needs an array of its own.
  const char first[] = "1";
  const char second[] = "2";
  host.TakeHandedBack();
  send_frame(first);
  EXPECT_THAT(host.TakeHandedBack(), IsEmpty());  // The stream keeps it for its group.

  host.stopping = true;
  send_frame(second);
  EXPECT_THAT(host.TakeHandedBack(), ElementsAre(second));
  // This names no encoder, so applying it would end the stream.
  Send(Message(Tag("Devices", "ID='196608'")));
  EXPECT_THAT(Layout(), ElementsAre("00030180 x1 0=0"));
}

// As after a restart of the module: the host names its encoders running from the first. Streams
// that a configuration creates have no inputs to keep; those that exist keep theirs.
// The host has its text back before it hears anything that the text led to.
TEST(Dispatch, ATextGoesBackBeforeItsHandlingPostsAnything) {
  // Notes the order of the two kinds of post before passing them on: 'b' for a buffer that goes
  // back, 'x' for XML.
  struct Host : FakeEventer {
    void PostXmlEvent(const std::string& text, std::uint32_t category) override {
      order += 'x';
      FakeEventer::PostXmlEvent(text, category);
    }
    std::int32_t PostHostEvent(const void* buffer) override {
      order += 'b';
      return FakeEventer::PostHostEvent(buffer);
    }
    std::string order;
  };
  const TempWorkingDir scratch;
  Host host;
  CFileSystem file_system{host, host.clock};
  RecorderServices services{host, host.clock, file_system};
  StreamList streams{services};
  Dispatcher dispatcher{services, streams};
  const std::string text = Configuration(Input(0), Encoder(0, Channel(0)));
  SQueuedMsg message{.kind = SQueuedMsg::Kind::kConfiguration,
                     .buffer{host, text.data(), static_cast<std::uint32_t>(text.size())}};
  dispatcher.ProcessMessage(message, {});
  EXPECT_EQ(host.order, "bx");  // The report that the new input is idle.
}

TEST_F(DeviceConfiguration, ARunningEncoderSetsTheInputsOfTheStreamsThatItsConfigurationCreates) {
  const auto configuration = [](const std::string& plain_channels, const std::string& sequence) {
    const std::string video = Input(16) + Input(17, 2, Expiration(1, 30));
    const std::string sequenced = Encoder(0, sequence + Channel(0) + Channel(1), true);
    return Message(Devices(Parts(video, Encoder(1, plain_channels, true)) +
                           Tag("Context", "Number='2'", Parts(Input(0) + Input(7), sequenced))));
  };
  const auto layout =
      ElementsAre("00030181 x1 0=16 1=17", "00030121 x1 0=17", "000301FF x2 0=7 1=0");
  Send(configuration(Channel(0) + Channel(1), Sequence(2, {{0, 7}})));
  EXPECT_THAT(Layout(), layout);
  EXPECT_EQ(Route(0x00030120), "00030181/0");
  EXPECT_THAT(log.Take(), IsEmpty());

  // The streams exist by now, so the running encoders keep their inputs: the 3 and 4 of the new
  // sequence change nothing, and channel 2, which is new and has no input to keep, is reported
  // with -1.
  Send(configuration(Channel(0) + Channel(1) + Channel(2), Sequence(2, {{0, 3}, {1, 4}})));
  EXPECT_THAT(Layout(), layout);
  EXPECT_THAT(log.Take(),
              ElementsAre("50 ID 00030000 device 1 encoder 1 channel 2 invalid input -1"));
}

TEST_F(DeviceConfiguration, EventsAndSchedulesFindTheirInputAcrossEncodersAndReconfiguration) {
  const std::string configuration =
      Configuration("", Encoder(0, Channel(0)) + Encoder(1, Channel(0) + AudioChannel(0)));
  const std::string input = Tag("Input", "Number='16'");
  const std::string schedule =
      Tag("Schedule", "", Tag("Entry", "FirstHour='1' LastHour='2' TimeLapse='3'"));
  Send(configuration);
  // Input 16 is channel 0 of encoder 1. Both events name its video, which ends up with 10 s; the
  // second alone names its audio, which gets 5 s. The empty element with another ID must not undo
  // that.
  Send(Message(
      Tag("Events", "ID='655360'", Event(10, Parts(input)) + Event(5, Parts(input, "", input))) +
      Tag("Events", "ID='1'")));
  Send(StorageUpdate("", Devices(Parts(Tag("Input", "Number='16'", schedule)))));
  // The first round checks what was just sent, the second that it survives a configuration without
  // encoders, which takes the streams away before they are created again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Slot(0x00030180, 0).pre_event, 0s);
    EXPECT_EQ(Slot(0x00030181, 0).pre_event, 10s);
    EXPECT_EQ(Slot(0x00030181, 16).pre_event, 5s);
    EXPECT_EQ(Slot(0x00030181, 0).time_lapse_schedule, (Schedule{{1, 2, 3}}));
    Send(Configuration("", ""));
    Send(configuration);
  }

  Send(Message(Devices(Parts(RecordEvent(-1, 1, true, 0), "", RecordEvent(16, 2, true, 0)) +
                       Tag("Context", "Number='1'", Parts(RecordEvent(16, 3, true, 0))))),
       TOVAK_CATEGORY_STATUS);
  // Event 2 is the one for the audio of input 16. Event 1 names input -1, which must not match the
  // unused slot 1, and event 3 names input 16 of context 1, not of the device itself.
  EXPECT_THAT(Slot(0x00030181, 16).event_windows, ElementsAre(testing::Key(2)));
  EXPECT_THAT(Slot(0x00030181, 0).event_windows, IsEmpty());
  EXPECT_THAT(Slot(0x00030181, 1).event_windows, IsEmpty());

  // The same ID without its events takes back the time that they had set.
  Send(Message(Tag("Events", "ID='655360'")));
  EXPECT_EQ(Slot(0x00030181, 0).pre_event, 0s);
}

}  // namespace
}  // namespace brask::tovak
