// What the writer puts on the disk.

#include <unistd.h>

#include "container/ps_bundle.h"
#include "container/recording_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using Writer = RecordingTest;

// Records through the writer and compares the bytes on the disk, in the data file and in its
// index, with bytes laid out by hand, then reads the frames back. ExampleData and ExampleIndex
// build those reference bytes from hex, text and zero padding. The tests share the fixture's
// writer_, reader_, program_, streams_ and paths, and a recording must be created or opened before
// frames go in or out. The index gets its totals when the writer closes, so some tests look at it
// before and after. The last tests join separate parts into one bundle and read a recording inside
// it.
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// The text must fit: a longer one would wrap the unsigned difference, and std::string would throw.
std::string Padded(std::string text, std::size_t size) { return text + Zeros(size - text.size()); }

// The example of docs/recording-format.md, worked out by hand.
std::string ExampleData() {
  // Lengths are big-endian and count what follows them. 07A4 is 1956, which with the 22 bytes
  // before makes 1978, where the packets begin; 0740 is 1856, or 32 stream entries of 58 bytes.
  // The numbers of program_ are little-endian, so 0x0A0B0C0D appears as 0D0C0B0A.
  std::string data = Hex("000001BA 44 00 04 00 04 01 00 00 03 FA FF FF"
                         "000001BC 07A4 E2 FF 005E FFFFFFFFFFFFFFFF"
                         "80 010203 04000000 05000000 06000000 0D0C0B0A") +
                     Padded("Yard", 32) + Padded(Hex("02 00"), 34) + Hex("0740");
  data += Hex("1B E0 0036 78 44 FFFF 0708 01000000 02000000 03000000 04000000") +
          "A name of well over thirty-two c";
  // Streams 0 to 15 have the ids E0 to EF and streams 16 to 31 the ids C0 to CF, hence 0xB0 + n
  // from 16 on.
  for (int n = 1; n < 32; ++n) {
    data += Padded(n < 16    ? Hex(Format("00 %02X 0036 00 00 FFFF", 0xE0 + n))
                   : n == 17 ? Hex("90 C1 0036 0140 3E88")
                             : Hex(Format("00 %02X 0036", 0xB0 + n)),
                   58);
  }
  // 003A leaves out the first 6 of 64 bytes. The timestamps count 90 kHz ticks and differ by 3600,
  // the 40 ms of pts_offset_ms. 90 announces 16 more header bytes, 11 fixed and 5 of extra data.
  // The fixed ones hold the size of the packet before (FFFFFF for none), the packet's own size,
  // and D7, whose low five bits count the 23 zeros at the end. 6F30 is the date 0x306F, 24 << 9 |
  // 3 << 5 | 15, or 15 March 2024.
  data += Hex("000001E0 003A 80C1 1C 37047B1021 370479F401 0F 90 FFFFFF 800840 9D D1 D7 6F30"
              "1123A201 00") +
          "IIII" + Zeros(23);
  // The size before is that of the neighbour in the file, here 64 from another stream. Header and
  // body make 65 bytes, and 31 zeros fill them up to 96, a multiple of 32.
  data += Hex("000001C1 005A 80C1 17 37047B1021 37047B1021 0F 8B 800840 800860 1C C2 DF 6F30") +
          std::string(33, 'a') + Zeros(31);
  data += Hex("000001E0 003A 80C1 17 37047B2C41 37047B2C41 0F 8B 800860 800840 9E D1 DE 6F30") +
          "PP" + Zeros(30);
  return data;
}

std::string ExampleIndex(bool closed) {
  // Until the writer closes, these fields are zeros of the same length, so all that follows keeps
  // its offset.
  const auto once_closed = [&](const char* hex) {
    return closed ? Hex(hex) : Zeros(Hex(hex).size());
  };
  // Numbers in the index are little-endian. The frame count is at 20, the dates and times from 24,
  // the size of a clip at 36 and the number of clips at 40. 00512502 is 36,000,000 ms, ten
  // o'clock.
  std::string index = Hex("01000000 40000000 20000000 20000000 20000000") +
                      once_closed("03000000 6F30 6F30 00512502 50512502") + Hex("10000000") +
                      once_closed("02000000") + Zeros(20);
  index += once_closed("02000000 00000000 02000000 6F30 6F30 00512502 50512502") + Hex("11") +
           once_closed("80") + Hex("05") + Zeros(5);
  for (int n = 1; n < 32; ++n) {
    index +=
        n == 17 ? once_closed("01000000 01000000 01000000 6F30 6F30 28512502 28512502") : Zeros(24);
    index += Hex("02") + Zeros(7);
  }
  // Sizes and offsets are in units of 32 bytes: packets of 64, 96 and 64 bytes give sizes 2, 3, 2
  // and offsets 0, 2, 5. The next two fields number the previous and next record of the same
  // stream, FFFFFFFF for none. Record 0 names record 2, so the writer must go back to fill in that
  // link, and it does so before closing.
  index +=
      Hex("00 00 9D D1 0200 6F30 00512502 00000000 FFFFFFFF 02000000 0000 00 0000000000"
          "11 00 1C C2 0300 6F30 28512502 02000000 FFFFFFFF FFFFFFFF 0000 00 0000000000"
          "00 00 9E D1 0200 6F30 50512502 05000000 00000000 FFFFFFFF 0100 00 0000000000");
  if (!closed) return index;
  return index + Hex("00 80 0000 6F30 6F30 00512502 50512502"
                     "11 00 0000 6F30 6F30 28512502 28512502");
}

TEST_F(Writer, WritesTheExampleByteForByteAndReadsItBack) {
  program_ = {0x80, {1, 2, 3}, {4, 5, 6, 0x0A0B0C0D}, "Yard"};
  streams_[0] = {0x1B, 0xE0, 120, 68, 17, 0, {7, 8}, {1, 2, 3, 4}};
  streams_[0].name = "A name of well over thirty-two characters";
  streams_[0].context = 5;
  streams_[17] = {0x90, 0xC1, 0, 0, 2, 0, {}, {}, "", 0, true, 320, 16000};
  const Shot shots[] = {{0, kI, 0x9F, 0, ToBytes("IIII"), {0x11, 0x23, 0x45, 0x67}},
                        {17, kAudio, 0, 40, Bytes(33, 'a')},
                        {0, kP, 0x80, 80, ToBytes("PP")}};
  std::array frames{ToFrame(shots[0]), ToFrame(shots[1]), ToFrame(shots[2])};
  frames[0].pts_offset_ms = 40;

  // However the three frames are divided among calls, the bytes must be the same.
  for (const std::size_t first_run : {3, 2, 1}) {
    ASSERT_EQ(Create(), kOk);
    ASSERT_EQ(PsFileWriteFrames(writer_, std::span(frames).first(first_run), room_).result, kOk);
    for (auto n = first_run; n < 3; ++n)
      ASSERT_EQ(PsFileWriteFrame(writer_, frames[n], room_), kOk);
    EXPECT_EQ(ReadFile(path_), ExampleData());
    EXPECT_EQ(ReadFile(index_path_), ExampleIndex(false));
    // Assigning an empty SPsFile closes the recording, which completes the index.
    writer_ = SPsFile();
    EXPECT_EQ(ReadFile(index_path_), ExampleIndex(true));
  }

  ASSERT_EQ(Open(), kOk);
  EXPECT_EQ(PsFileGetProgramInfo(reader_), program_);
  streams_[0].name.resize(32);
  streams_[0].flags = 0x80;
  EXPECT_EQ(PsFileGetStreamInfo(reader_, 0), streams_[0]);
  EXPECT_EQ(PsFileGetStreamInfo(reader_, 17), streams_[17]);
  EXPECT_EQ(PsFileGetStreamInfo(reader_, 31).value().sample_rate, 8000);
  EXPECT_EQ(PsFileGetStreamInfo(reader_, 32), std::nullopt);
  ASSERT_EQ(Read(0), kOk);
  // Three bytes of extra data are stored as four, and here the third loses its lowest bit: 0x45
  // returns as 0x44. The fourth byte starts a group that is not full and is dropped.
  EXPECT_THAT(ToShot(frame_).extra, ElementsAre(0x11, 0x23, 0x44));
  ASSERT_EQ(Read(2), kOk);
  // The packet follows 64 + 96 bytes and takes up 64, but the 34 handed out leave off its padding.
  // Packets hold the low four bits of the input and the low two of the context, so 17 and 5 return
  // as 1 and 1.
  EXPECT_EQ(std::tuple(frame_.offset, frame_.size, frame_.packet.size(), frame_.frames_since_key,
                       frame_.input, frame_.context, frame_.packed_date, frame_.ms_of_day),
            std::tuple(1978 + 160, 64U, 34U, 1, 1, 1, 0x306F, 36'000'080U));
}

TEST_F(Writer, StoresTheLargestPacketWithAWrappedLength) {
  // The last millisecond of the day needs the 33rd bit of the timestamps.
  const Shot shots[] = {{0, kI, 0, 14 * 3'600'000 - 1, Bytes(0x3FFFE0 - 32 - 116, 7), Bytes(87, 2)},
                        {0, kB, 0, 14 * 3'600'000}};
  Record(shots);
  const std::string data = ReadFile(path_).substr(kPsDataStart);
  // The 16-bit length keeps the low half of 0x3FFFDA, the size less 6; the whole size is in the
  // later FFFFE0. FF includes 127, or 11 + 116, the most its seven bits can hold: 87 extra bytes
  // take 116.
  EXPECT_EQ(data.substr(4, 2) + data.substr(20, 7), Hex("FFDA FF FFFFFF FFFFE0"));
  EXPECT_EQ(data.substr(0x3FFFE0 + 21, 3), Hex("FFFFE0"));
  // 0x3FFFE0 / 32 is 0x1FFFF, one bit more than the record's 16-bit size field holds. Byte 26
  // takes that bit.
  EXPECT_EQ(ReadFile(index_path_).substr(kFirstRecord + 26, 1), Hex("01"));
  buffer_.resize(kPsMaxPacketSize);
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(shots);
}

// Small bodies are copied beside their headers until the room for them runs out, and a run longer
// than one write is split. The packets' own sizes lead a reader that has lost the index.
TEST_F(Writer, WritesALongRunOfFramesInOneCall) {
  std::vector<Shot> shots;
  for (int n = 0; n < 300; ++n) {
    const auto size = static_cast<std::size_t>(1900 + n % 7 * 50);
    shots.push_back({std::uint16_t(n % 3), n % 30 == 0 ? kI : kP, 0, n * 40,
                     Bytes(size, static_cast<std::uint8_t>(n % 251))});
  }
  Record(shots);
  buffer_.resize(4096);
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(shots);
  fs::remove(index_path_);
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(shots);
}

TEST_F(Writer, StopsARunAtAFrameThatItCannotStore) {
  const Shot good;
  // A stream past 31, a kind of 4, a body one byte too long beside its 32-byte header, and one
  // byte more than the 87 of extra data that fit.
  const Shot bad[] = {
      {32}, {0, PsFrameKind{4}}, {0, kI, 0, 0, Bytes(0x3FFFE0 - 31)}, {0, kI, 0, 0, {}, Bytes(88)}};
  ASSERT_EQ(Create(), kOk);
  for (const Shot& shot : bad) {
    // The good frame after the bad one must not be stored, so four runs leave four frames.
    const auto run = Write(std::array{good, shot, good});
    EXPECT_EQ(run.written, 1U);
    EXPECT_EQ(run.result, kInvalid);
  }
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(std::vector(std::size(bad), good));
  EXPECT_EQ(PsFileWriteFrame(reader_, ToFrame(good), room_), kInvalid);
  PsFileClose(writer_);
  EXPECT_EQ(PsFileWriteFrame(writer_, ToFrame(good), room_), kInvalid);
}

TEST_F(Writer, TakesTheContextFromAStreamKindBelow0x80) {
  program_.stream_kind = 0x06;
  ASSERT_EQ(Create(), kOk);
  ASSERT_EQ(PsFileWriteFrame(writer_, ToFrame({}), room_), kOk);
  // The context here is the low two bits of 0x06, and the input is 1: C0 | 2 << 4 | 1 is E1.
  EXPECT_EQ(ReadFile(path_).substr(kPsDataStart + 28, 1), Hex("E1"));
}

TEST_F(Writer, AdaptsPacketsThatWereBuiltElsewhere) {
  const auto header = [](const char* id, const char* tail) {
    return Hex(Format("000001%s 007A 80C1 17 370479F401 370479F401 0F 8B %s 6F30", id, tail));
  };
  const std::string body(68, 'b');
  // DC announces 28 bytes of padding that are not there. The writer adds them, as 32 + 68 + 28
  // gives the 128 bytes of the size field.
  const Bytes unpadded = ToBytes(header("E7", "000000 800880 3E 00 DC") + body);
  // With no padding announced, 100 bytes contradict a size of 128.
  const Bytes odd = ToBytes(header("E7", "000000 800880 3E 00 00") + body);
  const Bytes whole = ToBytes(header("C1", "000000 800880 1C C9 DC") + body + Zeros(28));
  const Bytes stump(unpadded.begin(), unpadded.begin() + 4);

  ASSERT_EQ(Create(), kOk);
  EXPECT_EQ(PsFileWriteFrame(writer_, {.flags = 0x40, .packet = unpadded}, room_), kOk);
  EXPECT_EQ(PsFileWriteFrame(writer_, {.packet = odd}, room_), kInvalid);
  EXPECT_EQ(PsFileWriteFrame(writer_, {.packet = stump}, room_), kInvalid);
  EXPECT_EQ(PsFileWritePacket(writer_, unpadded, room_), kInvalid);
  EXPECT_EQ(PsFileWritePacket(writer_, {}, room_), kInvalid);
  EXPECT_EQ(PsFileWritePacket(writer_, whole, room_), kOk);
  // The frame's stream 0 turns E7 into E0, its flag 0x40 joins the packet's 0x20, and the stream
  // supplies D1. PsFileWritePacket wants the padding in place and keeps C9 as it came, but the
  // size of the packet before is renewed in both.
  EXPECT_EQ(ReadFile(path_).substr(kPsDataStart),
            header("E0", "FFFFFF 800880 7E D1 DC") + body + Zeros(28) +
                header("C1", "800880 800880 1C C9 DC") + body + Zeros(28));
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(
      std::array{Shot{0, kP, 0x60, 0, ToBytes(body)}, Shot{17, kAudio, 0, 0, ToBytes(body)}});
}

TEST_F(Writer, DividesStreamsIntoClips) {
  // A change of flags or a gap of more than 1000 ms starts a clip: 1000 to 2001 does, 3000 to 4000
  // does not. Neither the step back to -5000 nor midnight, between the last two frames, divides
  // one.
  const Shot shots[] = {{3, kI, 0, 0},        {0, kI, 0, 0},          {3, kP, 0, 1000},
                        {3, kP, 0, 2001},     {3, kP, 0x40, 3000},    {3, kP, 0x40, 4000},
                        {3, kP, 0x40, -5000}, {0, kP, 0, 50'399'999}, {0, kP, 0, 50'400'999}};
  ASSERT_EQ(Create(), kOk);
  ASSERT_EQ(Write(shots).result, kOk);
  EXPECT_EQ(writer_.ClipCount(), 5U);
  EXPECT_EQ(PsFileGetFrameCount(writer_, kPsWholeRecording), 9U);
  // Three clips have ended and count 16 bytes each; the latest ones of streams 0 and 3 are still
  // open.
  EXPECT_EQ(PsFileGetTotalSize(writer_), 1978 + 9 * 32 + 1088 + 9 * 32 + 3 * 16);

  // An unfinished recording ends with its latest frame, a closed one with its last.
  for (const int end_of_stream : {4, -5}) {
    ASSERT_EQ(Open(), kOk);
    EXPECT_THAT(Clips(),
                ElementsAre("3 00 0-1", "3 00 2-2", "0 00 0-0", "0 00 50399-50400", "3 40 3-4"));
    EXPECT_EQ(PsFileFrameTime(PsFileGetTimeRange(reader_, 3).value().last),
              kTenOClock + end_of_stream);
    PsFileClose(writer_);
  }
}

TEST_F(Writer, LeavesAnExistingRecordingAloneUnlessAskedToReplaceIt) {
  Record(Footage(3));
  EXPECT_EQ(PsFileCreateNew(writer_, path_, program_, streams_), kOpenFailed);
  EXPECT_EQ(errno, EEXIST);
  // Bad arguments must be refused before the files are touched: the old frames are read again
  // below.
  EXPECT_EQ(PsFileCreate(writer_, path_, program_, std::span(streams_).first(31)), kInvalid);
  EXPECT_EQ(PsFileCreate(writer_, path_, {.flag = 1}, streams_), kInvalid);
  EXPECT_EQ(PsFileCreateNew(writer_, directory_ / "no/r.ps", program_, streams_), kOpenFailed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(writer_.IsOpen());
  EXPECT_EQ(PsFileChmodData(writer_, 0600), EBADF);
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(Footage(3));

  // The old index stays behind, so the new recording has to cut it back to its header.
  fs::remove(path_);
  ASSERT_EQ(PsFileCreateNew(writer_, path_, program_, streams_), kOk);
  EXPECT_EQ(fs::file_size(index_path_), kFirstRecord);
  EXPECT_EQ(PsFileChmodData(writer_, 0640), 0);
  EXPECT_EQ(PsFileChmodIndex(writer_, 0604), 0);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms{0640});
  EXPECT_EQ(fs::status(index_path_).permissions(), fs::perms{0604});
}

TEST_F(Writer, GivesPreallocatedSpaceBack) {
  const auto shots = Footage(20);
  Record(shots);
  const std::string expected = ReadFile(path_) + ReadFile(index_path_);

  ASSERT_EQ(PsFileCreate(writer_, path_, program_, streams_, 100'000), kOk);
  ASSERT_EQ(Write(shots).result, kOk);
  // 100,000 is rounded down to 24 blocks of 4096 bytes, one for the index and 23 for the data.
  EXPECT_EQ(fs::file_size(path_), 98'304U - 4096);
  EXPECT_EQ(fs::file_size(index_path_), 4096U);
  // Zeros in the space not yet used must not be taken for frames.
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(shots);
  PsFileClose(writer_);
  EXPECT_EQ(ReadFile(path_) + ReadFile(index_path_), expected);
}

TEST_F(Writer, WorksBeyond4GiB) {
  constexpr std::int64_t kFar = 5LL << 30;
  // The recording starts at the position of this handle, not at the start of the file.
  auto data = FileDescriptor::Open(path_, O_RDWR | O_CREAT);
  ::lseek(data.Get(), kFar, SEEK_SET);
  ASSERT_EQ(PsFileCreateFromHandles(writer_, std::move(data),
                                    FileDescriptor::Open(index_path_, O_RDWR | O_CREAT), program_,
                                    streams_),
            kOk);
  ASSERT_EQ(Write(Footage(9)).result, kOk);
  PsFileClose(writer_);
  ASSERT_EQ(PsFileOpenAt(reader_, path_, kFar, 0), kOk);
  ExpectFrames(Footage(9));

  // The same distance in the offset field of a record.
  Damage(path_, 0, "000001BA 000000000000000000000000 000001BC 07A4");
  // Offsets count units of 32 bytes, and 0x0A000000 * 32 is 5 GiB.
  Damage(index_path_, kFirstRecord + 12, "0000000A");
  ASSERT_EQ(Open(), kOk);
  ASSERT_EQ(Read(0), kOk);
  EXPECT_EQ(frame_.offset, kFar + kPsDataStart);
  EXPECT_EQ(ToShot(frame_), Footage(1)[0]);
}

class Bundle : public RecordingTest {
 protected:
  FileDescriptor Part(const std::string& name, const std::string& content) {
    WriteFile(directory_ / name, content);
    return FileDescriptor::Open(directory_ / name, O_RDWR);
  }

  // Every call starts with an empty output. The handle stays in output_, so a test can see whether
  // a failure closed it.
  PsResult Pack(const std::array<FileDescriptor, 4>& parts, SPsBundleForm form = {}) {
    output_ = Part("bundle", "");
    return PsFileWriteBundle(parts, output_, form);
  }

  FileDescriptor output_;
};

TEST_F(Bundle, ListsItsParts) {
  std::array parts{Part("0", "a"), Part("1", "bb"), Part("2", "ccc"), Part("3", "dddd")};
  ASSERT_EQ(Pack(parts, {2, 0x01020304, 9}), kOk);
  // One byte of part 0 and a list of 0x60 bytes put part 2 at 0x61, part 3 at 0x64 and part 1,
  // written last, at 0x68. The list gives offsets and sizes first in 4 bytes, then in 8.
  EXPECT_EQ(ReadFile(directory_ / "bundle"),
            "a" +
                Hex("61000000 03000000 68000000 02000000 64000000 04000000 60000000 00000000"
                    "6100000000000000 0300000000000000 6800000000000000 0200000000000000"
                    "6400000000000000 0400000000000000 09 02 000000000000 04030201 00000000") +
                "cccddddbb");

  // This brings the bundle to 0xF0000010 bytes. It is refused with the output still open, unlike
  // the failures below.
  fs::resize_file(directory_ / "3", 0xF0000000 - 86);
  EXPECT_EQ(Pack(parts), kInvalid);
  EXPECT_TRUE(output_);
  parts[3].Close();
  // Parts stay closed from round to round: with 1 and 2 both closed, the result is the one for 2.
  for (const auto& [part, result] :
       {std::pair{1, kWriteFailed}, {2, kSeekFailed}, {0, kOpenFailed}}) {
    parts[part].Close();
    EXPECT_EQ(Pack(parts), result);
    EXPECT_FALSE(output_);
  }
}

TEST_F(Bundle, HoldsARecordingThatIsReadInPlace) {
  const auto shots = Footage(600);
  Record(shots);
  const std::string data = ReadFile(path_);
  ASSERT_EQ(Pack({Part("0", "a"), Part("1", ReadFile(index_path_)), Part("2", data)}), kOk);
  // Without a fourth part the list takes 80 bytes, so the data starts at 1 + 80. The index is part
  // 1 and follows the data.
  ASSERT_EQ(PsFileOpenAt(reader_, directory_ / "bundle", 81, 81 + data.size()), kOk);
  ExpectFrames(shots);
  EXPECT_EQ(PsFileOpenAt(reader_, directory_ / "bundle", -1, 81 + data.size()), kSeekFailed);
}

}  // namespace
}  // namespace brask::tovak
