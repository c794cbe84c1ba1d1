// What the reader makes of recordings that are whole, unfinished or damaged.

#include <sys/stat.h>

#include <atomic>
#include <random>
#include <thread>

#include "container/recording_fixture.h"
#include "support/fifo.h"
#include "support/files.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using Reader = RecordingTest;

// Gives the reader recordings that are closed, still being written, cut short or overwritten in
// places, and checks which frames, clips and stream details it still reports. Most tests record
// known frames, change bytes at a fixed offset or shorten a file, open the recording again and
// compare. A reader takes frames from the index where it can, from the index records when the
// totals are missing, and from the packets themselves when the index is gone or its header is
// unusable. RecordAt gives the place of a 32-byte frame record, which is where most of the damage
// to single frames is done. The two tests at the end watch the read-ahead buffer directly.
constexpr std::size_t RecordAt(std::size_t number) { return kFirstRecord + 32 * number; }

TEST_F(Reader, FindsTheSameFramesClosedUnfinishedAndWithoutIndex) {
  // Runs of every length up to more than a batch, and records for several blocks.
  const auto shots = Footage(1100);
  ASSERT_EQ(Create(), kOk);
  // The runs are 0, 1, 3, 7 and so on up to 511 frames, and the last takes the 87 that are left
  // after 1013. The empty run must do no harm.
  for (std::size_t n = 0, run = 0; n < shots.size(); n += run, run = 2 * run + 1) {
    ASSERT_EQ(Write(std::span(shots).subspan(n, std::min(run, shots.size() - n))).result, kOk);
  }

  // Checks one state of the same recording. The times are the same in all three states, as frames
  // lie 40 ms apart: the last, number 1099, is 43,960 ms after ten. Stream 1 has no frames and 32
  // is no stream, so both are refused.
  const auto check = [&](int input, int context, int flags) {
    ASSERT_EQ(Open(), kOk);
    ExpectFrames(shots);
    const auto stream = PsFileGetStreamInfo(reader_, 0).value();
    EXPECT_EQ(std::tuple(stream.input, stream.context, stream.flags),
              std::tuple(input, context, flags));
    const auto audio = PsFileGetTimeRange(reader_, 17).value();
    const auto whole = PsFileGetTimeRange(reader_, kPsWholeRecording).value();
    EXPECT_EQ(std::tuple(audio.first.ms_of_day, audio.last.ms_of_day, whole.last.ms_of_day),
              std::tuple(36'000'120U, 36'043'800U, 36'043'960U));
    EXPECT_FALSE(PsFileGetTimeRange(reader_, 1) || PsFileGetTimeRange(reader_, 32));
    EXPECT_EQ(Read(1100), kInvalid);
    EXPECT_EQ(Read(0, 1), kInvalid);
    EXPECT_EQ(Read(0, 32), kInvalid);
    ASSERT_EQ(Read(3, 0), kOk);
    EXPECT_EQ(frame_.frames_since_key, 3);
  };
  // The writer is still open, so the totals in the index are zero and the reader has to work them
  // out from the records. The clips it derives must equal those that closing writes.
  check(17, 5, 0x80);
  const auto recovered_clips = Clips();
  PsFileClose(writer_);
  check(17, 5, 0x80);
  EXPECT_EQ(Clips(), recovered_clips);
  fs::remove(index_path_);
  // Packets alone still give every frame, but not the stream's full input, context and flags, and
  // no clips.
  check(0, 0, 0);
  EXPECT_TRUE(Clips().empty());
  EXPECT_EQ(reader_.ClipRecordSize(), 0U);
}

TEST_F(Reader, JumpsAboutInStreamsAndSets) {
  const auto shots = Footage(700);
  Record(shots);
  ASSERT_EQ(Open(), kOk);
  // Stream 3 is named twice and 40 does not exist; neither may change the count or the order of
  // the frames.
  const std::vector<std::uint16_t> sets[] = {{17}, {3}, {17, 3, 3, 40}, {0, 17}};
  // With its default seed the generator repeats the same jumps in every run, so a failure can be
  // reproduced.
  std::minstd_rand random;
  for (int round = 0; round < 300; ++round) {
    const auto& set = sets[random() % std::size(sets)];
    std::vector<Shot> members;
    std::ranges::copy_if(shots, std::back_inserter(members),
                         [&](const Shot& shot) { return std::ranges::count(set, shot.stream); });
    ASSERT_EQ(PsFileCountFrames(reader_, set), members.size());
    // Even rounds stay among the first three frames and odd ones go anywhere, which mixes returns
    // to the start with long jumps both ways.
    const auto ordinal = static_cast<std::uint32_t>(random() % (round % 2 ? members.size() : 3));
    frame_ = Wanted(ordinal);
    ASSERT_EQ(PsFileReadFrameOfSet(reader_, frame_, set), kOk);
    ASSERT_EQ(ToShot(frame_), members[ordinal]);
    ASSERT_EQ(PsFileGetSetPosition(reader_, set), ordinal);
    // After a read from a set, ordinal counts within the frame's own stream, not within the set.
    // The pair must therefore lead back to the same frame.
    ASSERT_EQ(Read(frame_.ordinal, frame_.stream), kOk);
    ASSERT_EQ(ToShot(frame_), members[ordinal]);
  }
  frame_ = Wanted(100);
  EXPECT_EQ(PsFileReadFrameOfSet(reader_, frame_, sets[0]), kInvalid);
  EXPECT_EQ(PsFileReadFrameOfSet(reader_, frame_, {}), kInvalid);
  EXPECT_EQ(PsFileReadFrameOfSet(reader_, frame_, std::vector<std::uint16_t>(33)), kInvalid);
}

TEST_F(Reader, DescribesFramesThatItCannotRead) {
  Record(Footage(3));
  fs::resize_file(path_, kPsDataStart);
  // With the count at 20 zeroed, the frames have to come from the records, though the data file
  // has no packets left.
  Damage(index_path_, 20, "00000000");
  ASSERT_EQ(Open(), kOk);
  // A buffer of size 0 asks for the description alone and succeeds. 127 bytes are too few for a
  // packet of 128, and with 128 the read itself fails. Offset and size are filled in each time.
  for (const auto& [capacity, result] : {std::pair{0, kOk}, {127, kInvalid}, {128, kReadFailed}}) {
    buffer_.resize(capacity);
    EXPECT_EQ(Read(2), result);
    EXPECT_EQ(std::tuple(frame_.offset, frame_.size), std::tuple(kPsDataStart + 128, 128U));
  }
  EXPECT_EQ(PsFileCheckFrame(reader_, 2), kReadFailed);

  // The file grows by zeros, so just the first packet gets its start code back. PsFileCheckFrame
  // is content with that code and fails on the zeros of frame 2.
  fs::resize_file(path_, 4096);
  Damage(path_, kPsDataStart, "000001");
  EXPECT_EQ(PsFileCheckFrame(reader_, 0), kOk);
  EXPECT_EQ(PsFileCheckFrame(reader_, 2), kReadFailed);
  EXPECT_EQ(PsFileCheckFrame(reader_, 3), kInvalid);
}

TEST_F(Reader, RefusesWhatIsNoRecording) {
  const struct {
    int offset;
    const char* bytes;  // null cuts the file there
    PsResult result;
  } cases[] = {
      {20, "07A5", kInvalid},
      {15, nullptr, kReadFailed},
      {21, nullptr, kReadFailed},
      {1977, nullptr, kReadFailed},
  };
  EXPECT_EQ(Open(), kOpenFailed);
  for (const auto& c : cases) {
    Record(Footage(3));
    // The reader is open when the damage is done, so the failed Open that follows must also let go
    // of the recording it held.
    ASSERT_EQ(Open(), kOk);
    c.bytes != nullptr ? Damage(path_, c.offset, c.bytes) : fs::resize_file(path_, c.offset);
    EXPECT_EQ(Open(), c.result) << c.offset;
    EXPECT_FALSE(reader_.IsOpen());
  }
}

// As after a power cut: the packets are on the disk, the index has not all of its header.
TEST_F(Reader, ReadsThePacketsPastAnIndexTornWithinItsHeader) {
  const auto shots = Footage(3);
  const struct {
    int offset;
    const char* bytes;  // null cuts the index there
    PsResult without_packets;
  } cases[] = {
      {0, nullptr, kReadFailed}, {63, nullptr, kReadFailed}, {1087, nullptr, kReadFailed},
      {0, "00000000", kInvalid}, {4, "41", kInvalid},        {8, "10", kInvalid},
      {12, "40", kInvalid},      {16, "21", kInvalid},
  };
  for (const auto& c : cases) {
    Record(shots);
    c.bytes != nullptr ? Damage(index_path_, c.offset, c.bytes)
                       : fs::resize_file(index_path_, c.offset);
    const std::string torn = ReadFile(index_path_);
    ASSERT_EQ(Open(), kOk) << c.offset;
    ExpectFrames(shots);
    EXPECT_FALSE(reader_.HasIndex());
    EXPECT_TRUE(Clips().empty());
    // Opening a damaged recording must not repair it: the index keeps its bytes.
    EXPECT_EQ(ReadFile(index_path_), torn);

    // Without packets there is nothing to fall back on, and the result tells what was wrong with
    // the index: kReadFailed if it was short, kInvalid if a field was wrong.
    fs::resize_file(path_, kPsDataStart);
    EXPECT_EQ(Open(), c.without_packets) << c.offset;
    EXPECT_FALSE(reader_.IsOpen());
  }
}

// Opening one would wait for a writer that never comes.
TEST_F(Reader, RefusesAnythingButRegularFilesWithoutWaitingOnThem) {
  const fs::path fifo = directory_ / "fifo";
  MakeFifo(fifo);
  const struct {
    const std::string& path;
    fs::path target;  // empty: a FIFO of its own
  } cases[] = {
      {path_, ""},
      {path_, fifo},
      {path_, "/dev/zero"},
      {index_path_, ""},
      {index_path_, "/dev/null"},
  };
  for (const auto& c : cases) {
    // The round before left a FIFO or a link under one of these names, and Record would write into
    // it or wait on it.
    fs::remove(path_);
    fs::remove(index_path_);
    Record(Footage(3));
    fs::remove(c.path);
    // A link must be judged by what it leads to, so a FIFO or a device behind one is refused as
    // well.
    c.target.empty() ? MakeFifo(c.path) : fs::create_symlink(c.target, c.path);
    const fs::path fifos[] = {fifo, c.path};
    EXPECT_TRUE(EndsInTime([&] { EXPECT_EQ(Open(), kOpenFailed); }, fifos))
        << c.path << " -> " << c.target;
    EXPECT_FALSE(reader_.IsOpen());
  }
}

TEST_F(Reader, BelievesNoCountThatTheIndexCannotBack) {
  const auto shots = Footage(30);
  // The frames, the clips, and the frames of streams 0 and 1.
  for (const int offset : {20, 40, 64, 96}) {
    Record(shots);
    ASSERT_EQ(Open(), kOk);
    const auto clips = Clips();
    // As a count this is far more than 30 frames need, and trusting it would lead past the end of
    // the index. The reader has to arrive at the true numbers instead.
    Damage(index_path_, offset, "FFFFFFFF");
    ASSERT_EQ(Open(), kOk);
    ExpectFrames(shots);
    EXPECT_EQ(Clips(), clips);
  }
  Record(shots);
  // The 13th record lacks its last byte. The header still says 30 frames, but 12 whole records are
  // all that may be reported, even though the packets are all there.
  fs::resize_file(index_path_, RecordAt(12) + 31);
  ASSERT_EQ(Open(), kOk);
  ExpectFrames(std::span(shots).first(12));
}

TEST_F(Reader, RecoversFramesAndNothingElse) {
  // Four frames end 13 units into the data; the last of stream 3 is record 2.
  const auto shots = Footage(4);
  // Each tail stands where a fifth record would. The two clips imitate one: read as a record of
  // stream 3 they give offset 13 and previous record 2, both just right, but no FFFFFFFF for the
  // next one. The torn record has the same two values and zeros where that mark belongs. The stray
  // one has an offset and a link that fit nothing, and the last names stream 32.
  const char* const tails[] = {
      "03 00 0000 6F30 6F30 0D000000 0D000000  02 00 0000 6F30 6F30 00000000 00000000",  // clips
      "03 00 1E C2 0200 6F30 00512502 0D000000 02000000 00000000 0000 00 0000000000",    // torn
      "03 00 1E C2 0200 6F30 00512502 77000000 09000000 FFFFFFFF 0000 00 0000000000",    // stray
      "20 00 1E C2 0200 6F30 00512502 0D000000 FFFFFFFF FFFFFFFF 0000 00 0000000000",
  };
  for (const char* tail : tails) {
    ASSERT_EQ(Create(), kOk);
    ASSERT_EQ(Write(shots).result, kOk);
    // The packets take 13 units of 32 bytes, so a true fifth record would have offset 0D.
    ASSERT_EQ(fs::file_size(path_), kPsDataStart + 13U * 32);
    Damage(index_path_, RecordAt(4), tail);
    Damage(index_path_, RecordAt(1) + 16, "EE");  // one damaged link costs no frame
    ASSERT_EQ(Open(), kOk);
    ExpectFrames(shots);
  }

  // The table's input and context hold only while the records agree with them.
  Damage(index_path_, 64 + 24, "13 00 06");
  ASSERT_EQ(Open(), kOk);
  const auto stream = PsFileGetStreamInfo(reader_, 0).value();
  // The records hold the low bits, 1 and 1. The table now says 0x13 and 6, whose low bits are 3
  // and 2, so the values of the records are used. The original 17 and 5 would have agreed.
  EXPECT_EQ(std::tuple(stream.input, stream.context), std::tuple(1, 1));
}

TEST_F(Reader, FollowsNoLinkOutOfItsStream) {
  const auto shots = Footage(7);
  // The second frame of stream 0 is made to point to no record, to record 7 of 0 to 6, and to
  // record 2, which belongs to stream 3. The third frame can then not be reached, but the first
  // still can.
  for (const char* link : {"FFFFFFFF", "07000000", "02000000"}) {
    Record(shots);
    Damage(index_path_, RecordAt(1) + 20, link);
    ASSERT_EQ(Open(), kOk);
    EXPECT_EQ(Read(2, 0), kInvalid);
    ASSERT_EQ(Read(0, 0), kOk);
    EXPECT_EQ(ToShot(frame_), shots[0]);
  }
}

TEST_F(Reader, RefusesDamagedClips) {
  // A clip of stream 32, a clip with a byte set that should be zero, and a header that gives clips
  // the size 0. The recording opens all the same; it is the reading of the clip that fails.
  for (const auto& [offset, bytes] :
       {std::pair{RecordAt(1), "20"}, {RecordAt(1) + 3, "01"}, {36, "00"}}) {
    Record(Footage(1));
    Damage(index_path_, offset, bytes);
    ASSERT_EQ(Open(), kOk);
    SPsClipInfo clip;
    EXPECT_EQ(PsFileReadClip(reader_, 0, clip), kInvalid);
  }
}

TEST_F(Reader, KeepsLengthsWithinTheBytesThatAreThere) {
  const Shot shots[] = {{0, kI, 0, 0, {}, Bytes(6, 2)}, {}};
  Record(shots);
  ASSERT_EQ(Open(), kOk);
  // Extra data comes back in groups of three, so room for 5 bytes yields 3 of the 6.
  extra_.resize(5);
  ASSERT_EQ(Read(0), kOk);
  EXPECT_EQ(frame_.extra.size(), 3U);

  extra_.resize(128);
  // Byte 20 now claims 1 byte of header fields, fewer than the 11 fixed ones, which leaves none
  // for extra data.
  Damage(path_, kPsDataStart + 20, "81");
  ASSERT_EQ(Read(0), kOk);
  EXPECT_EQ(frame_.extra.size(), 0U);
  // The second packet has 32 bytes, but FF claims 116 bytes of extra data and DF 31 of padding.
  // Neither may be believed: subtracting them would leave a length below the header's own.
  Damage(path_, kPsDataStart + 64 + 20, "FF 800840 800820 1D C0 DF");
  ASSERT_EQ(Read(1), kOk);
  EXPECT_EQ(std::tuple(frame_.packet.size(), frame_.extra.size()), std::tuple(32U, 0U));

  Damage(path_, 16 + 108, "FFFF");  // the length of the stream entries
  ASSERT_EQ(Open(), kOk);
  // The first entry's length runs past the table, so the entry after it cannot be found.
  EXPECT_FALSE(PsFileGetStreamInfo(reader_, 1));
  Damage(path_, 16 + 4, "001F 0000 FFFF");  // the lengths of map and program information
  ASSERT_EQ(Open(), kOk);
  EXPECT_FALSE(PsFileGetProgramInfo(reader_) || PsFileGetStreamInfo(reader_, 0));
}

TEST_F(Reader, ScansUpToTheFirstBrokenPacket) {
  const auto shots = Footage(4);
  // The damage is in the third packet, which starts at 128: a wrong start code, a size of 31, less
  // than a header, and a size of 321, which is no multiple of 32 and more than the 288 bytes left.
  for (const auto& [offset, bytes] : {std::pair{2, "02"}, {24, "80081F"}, {24, "800941"}}) {
    Record(shots);
    fs::remove(index_path_);
    Damage(path_, kPsDataStart + 128 + offset, bytes);
    ASSERT_EQ(Open(), kOk);
    ExpectFrames(std::span(shots).first(2));
  }
}

TEST_F(Reader, ScansBarePacketsWithOlderTimes) {
  // Both have a DTS of 10:00:00.040.
  const std::string start = "000001E0 001A 80C1 17 37047B1021 37047B1021 0F 8B FFFFFF 800820 1D";
  // In place of the usual last four bytes these packets have a little-endian count of seconds
  // since 1970. 25 1C F4 65 is 0x65F41C25, or 10:00:05 on 15 March 2024.
  WriteFile(path_, Hex(start + "25 1C F4 65") + Hex(start + "FF FF FF FF"));
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  ASSERT_EQ(Open(), kOk);
  const auto range = PsFileGetTimeRange(reader_, 0).value();
  // The seconds come from that field and the 40 ms from the DTS.
  EXPECT_EQ(PsFileFrameTimeScaled(range.first, 1000), (kTenOClock + 5) * 1000 + 40);
  // FFFFFFFF holds no time, so the file's st_ctime serves as the base and the whole DTS is added
  // to it.
  EXPECT_EQ(PsFileFrameTimeScaled(range.last, 1000), status.st_ctime * 1000 + 36'000'040);
  EXPECT_EQ(range.last.offset, 32);
  EXPECT_FALSE(PsFileGetProgramInfo(reader_) || PsFileGetStreamInfo(reader_, 0));
}

TEST_F(Reader, CarriesExcessMillisecondsIntoTheNextCalendarDay) {
  ASSERT_EQ(Create(), kOk);
  // Hour 25 is accepted and means one o'clock on the next day. Here that crosses the end of the
  // year, so day, month and year all have to change.
  ASSERT_EQ(PsFileWriteFrame(writer_, {.year = 2023, .month = 12, .day = 31, .hour = 25}, room_),
            kOk);
  PsFileClose(writer_);
  ASSERT_EQ(Open(), kOk);
  const std::int64_t expected = MakeUtcTime(2024, 1, 1, 1, 0, 0);
  ASSERT_EQ(Read(0), kOk);
  EXPECT_EQ(PsFileFrameTime(frame_), expected);
  EXPECT_EQ(std::tuple(frame_.packed_date, frame_.ms_of_day), std::tuple(0x3021, 3'600'000U));
  EXPECT_EQ(PsFileFrameTime(PsFileGetTimeRange(reader_, 0).value().last), expected);
  SPsClipInfo clip;
  ASSERT_EQ(PsFileReadClip(reader_, 0, clip), kOk);
  EXPECT_EQ(MakeUtc(&clip.end), expected);
}

TEST_F(Reader, CarriesExcessMillisecondsOfADateThatIsNoCalendarDayIntoItsPackedValue) {
  struct Case {
    std::uint16_t month, day;
    std::uint16_t packed;  // the date read back
  };
  // The packed date is simply increased by one. 30 February is 0x2E5E and becomes 0x2E5F; month 13
  // with day 31 is 0x2FBF, and the carry out of the five day bits makes it 0x2FC0, month 14 and
  // day 0.
  for (const auto& [month, day, packed] : {Case{2, 30, 0x2E5F}, {13, 31, 0x2FC0}, {1, 0, 0x2E21}}) {
    fs::remove(path_);
    fs::remove(path_ + "i");
    ASSERT_EQ(Create(), kOk);
    ASSERT_EQ(
        PsFileWriteFrame(writer_, {.year = 2023, .month = month, .day = day, .hour = 25}, room_),
        kOk);
    PsFileClose(writer_);
    ASSERT_EQ(Open(), kOk);
    ASSERT_EQ(Read(0), kOk);
    EXPECT_EQ(std::tuple(frame_.packed_date, frame_.ms_of_day, frame_.hour),
              std::tuple(packed, 3'600'000U, 1U))
        << month << "/" << day;
    EXPECT_EQ(std::tuple(frame_.month, frame_.day), std::tuple(packed >> 5 & 15, packed & 31));
  }
}

TEST_F(Reader, FindsTheKeyFrameForATime) {
  Record(std::array{Shot{0, kP, 0, 0}, Shot{0, kI, 0, 1000}, Shot{17, kAudio, 0, 1500},
                    Shot{0, kP, 0, 2000}, Shot{0, kI, 0, 3500}});
  ASSERT_EQ(Open(), kOk);
  // Second 2 leads back to the key frame at 1000 ms. Second 3 already finds the one at 3500 ms, as
  // times are compared in whole seconds. With no key frame to go back to the answer is 0, and past
  // the end it is the number of frames, 5.
  for (const auto& [second, ordinal] : {std::pair{-1, 0U}, {0, 0}, {2, 1}, {3, 4}, {4, 5}}) {
    EXPECT_EQ(PsFileFindKeyFrame(reader_, kTenOClock + second), ordinal) << second;
  }
}

TEST_F(Reader, RunsBesideTheWriter) {
  const auto shots = Footage(1500);
  // Declared before the thread, as are the shots: the thread is joined when it goes out of scope,
  // and until then it uses both.
  std::atomic<std::size_t> written = 0;
  ASSERT_EQ(Create(), kOk);
  const std::jthread recorder([&] {
    // The counter moves on after Write has returned, so it never claims a frame that is not yet
    // stored. 1500 is a multiple of 3, which keeps the last span within the shots.
    for (std::size_t n = 0; n < shots.size(); written = n += 3) Write({&shots[n], 3});
    PsFileClose(writer_);
  });
  for (std::size_t before = 0; before < shots.size();) {
    // Loaded before opening, so the reader must see at least this many frames; it may well see
    // more.
    before = written;
    ASSERT_EQ(Open(), kOk);
    const std::size_t count = PsFileGetFrameCount(reader_, kPsWholeRecording);
    ASSERT_GE(count, before);
    ASSERT_NO_FATAL_FAILURE(ExpectFrames(std::span(shots).first(count)));
  }
}

// Which bytes a read answers shows which were read ahead: those were read before the file changed.
TEST(ReadAhead, ReadsOnwardInBlocksAndAFarPacketAlone) {
  constexpr std::int64_t kBlock = PsReadAhead::kBlockSize;
  const TempDir directory;
  const std::string path = directory / "data";
  WriteFile(path, std::string(3 * kBlock, 'a'));
  const FileDescriptor data = FileDescriptor::Open(path, O_RDWR);
  const auto change = [&](std::int64_t offset, std::size_t size, char to) {
    ASSERT_TRUE(data.WriteAt(offset, std::string(size, to).data(), size));
  };
  PsReadAhead ahead;
  // The bytes are copied at once, because the span points into the buffer and the next read may
  // overwrite it.
  const auto read = [&](std::int64_t offset, std::size_t size) {
    const auto bytes = ahead.Read(data, offset, size);
    return std::string(bytes.begin(), bytes.end());
  };
  const auto bytes = [](std::size_t size, char of) { return std::string(size, of); };

  // A first read takes in no more than was asked for. The next one carries on from there and
  // fetches a whole block.
  EXPECT_EQ(read(0, 100), bytes(100, 'a'));
  change(100, 100, 'b');
  EXPECT_EQ(read(100, 100), bytes(100, 'b')) << "the first read holds only its own packet";
  change(200, 100, 'c');
  EXPECT_EQ(read(200, 100), bytes(100, 'a')) << "the next packet came in the same block";

  // The block read at 100 ends 50 bytes into this packet, which begins the next block.
  EXPECT_EQ(read(kBlock + 50, 100), bytes(100, 'a'));
  change(kBlock + 150, 100, 'c');
  EXPECT_EQ(read(kBlock + 150, 100), bytes(100, 'a')) << "a packet across a block's end";

  // More than a packet beyond the bytes held.
  const std::int64_t far = 2 * kBlock + 1000;
  EXPECT_EQ(read(far, 100), bytes(100, 'a'));
  change(far + 100, 100, 'c');
  EXPECT_EQ(read(far + 100, 100), bytes(100, 'c')) << "a far packet was read alone";
  change(far + 200, 100, 'd');
  ahead.Clear();
  // The read before had fetched a block from far + 100, so without Clear the old bytes would still
  // be returned here.
  EXPECT_EQ(read(far + 200, 100), bytes(100, 'd')) << "Clear forgets what was read ahead";

  EXPECT_EQ(read(3 * kBlock - 40, 100), bytes(40, 'a')) << "the end of the file";
  EXPECT_EQ(read(3 * kBlock - 40, 30), bytes(30, 'a')) << "a short read holds what it found";
}

TEST(ReadAhead, ReadersShareAFixedSetOfBlocks) {
  constexpr std::size_t kBlock = PsReadAhead::kBlockSize;
  const TempDir directory;
  const std::string path = directory / "data";
  WriteFile(path, std::string(2 * kBlock, 'a') + std::string(kBlock, 'b'));
  const FileDescriptor data = FileDescriptor::Open(path, O_RDONLY);
  const auto text = [](std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string across = std::string(50, 'a') + std::string(50, 'b');
  PsReadAheadBlocks blocks;
  std::vector<std::vector<std::uint8_t>> lent;
  // Empties the set into lent. Take answers with an empty block when none is left, which ends the
  // loop.
  const auto take_all = [&] {
    while (true) {
      auto block = blocks.Take();
      if (block.empty()) return lent.size();
      EXPECT_EQ(block.size(), kBlock);
      lent.push_back(std::move(block));
    }
  };
  // Counts the idle blocks by taking them all out and putting them back, so the set is unchanged
  // afterwards.
  const auto idle = [&] {
    const std::size_t count = take_all();
    for (auto& block : lent) blocks.Give(std::move(block));
    lent.clear();
    return count;
  };

  {
    PsReadAhead ahead(&blocks);
    EXPECT_EQ(text(ahead.Read(data, 2 * kBlock - 50, 100)), across);
    EXPECT_EQ(idle(), PsReadAheadBlocks::kCount - 1) << "the reader holds a block";
  }
  EXPECT_EQ(idle(), PsReadAheadBlocks::kCount) << "the block came back";
  {
    PsReadAhead ahead(&blocks);
    ASSERT_EQ(ahead.Read(data, 0, 100).size(), 100U);
    // No block can hold this packet, so the reader needs other memory and returns its block at
    // once, not just when it is destroyed.
    EXPECT_EQ(ahead.Read(data, 0, kBlock + 1).size(), kBlock + 1);
    EXPECT_EQ(idle(), PsReadAheadBlocks::kCount) << "a packet beyond a block gave it back";
  }

  // With the set empty, a reader must still work, using a block of its own. That block is not the
  // set's: Take finds nothing after the reader is gone.
  take_all();
  {
    PsReadAhead ahead(&blocks);
    EXPECT_EQ(text(ahead.Read(data, 2 * kBlock - 50, 100)), across) << "through its own block";
  }
  EXPECT_TRUE(blocks.Take().empty()) << "a reader's own block joined the set";
  for (auto& block : lent) blocks.Give(std::move(block));
}

}  // namespace
}  // namespace brask::tovak
