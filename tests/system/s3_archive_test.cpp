// Footage that the module recorded is moved into a bucket, and played back from there.

#include <future>
#include <thread>

#include "support/s3_bucket.h"
#include "system/default_stack.h"
#include "system/faulty_relay.h"
#include "system/stall_time_out.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using standin::Camera;
using standin::Frame;
using standin::SearchType;
using testing::AllOf;
using testing::Contains;
using testing::ContainsRegex;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Fault = FaultyRelay::Fault;

// Two devices are recorded, but only the first is kept in footage and searched by Play.
constexpr std::array kCameras{Camera{.device = 1}, Camera{.device = 2}};
// Ten a second makes 40 seconds of film, so the default search of one minute in Play covers it
// whole.
constexpr std::size_t kFrames = 400;  // ten a second
constexpr std::size_t kFrameSize = 5000;
const std::string kData = "2025/06/02/10/0000-00030180.ps";

class S3Archive : public SystemTest {
 protected:
  // The order matters: Record ends with Stop, so the recording is finished before it is uploaded,
  // and the upload must come before the local copy goes. The bucket and the relay are built from
  // the service and therefore follow it. Where no service runs, the skip returns first and the
  // optionals stay empty.
  void SetUp() override {
    if (!S3Service::IsRunning()) GTEST_SKIP() << S3Service::kMissing;
    service.emplace();
    bucket.emplace(*service);
    relay.emplace(service->port);
    Record();
    bucket->PutTree(drive);
    // With the local tree gone, a search has only the bucket left to play from.
    std::filesystem::remove_all(drive + "2025");
    Start({.log_threshold = 0});
    Connect(service->password);
  }

  // The clock is not advanced here. The time stamps alone spread the frames: frame 399 is stamped
  // 39.9 seconds after the start. Sizes grow by a byte a frame, from 5000 to 5399, so neighbouring
  // frames of a camera differ in length too.
  void Record() {
    Start();
    host->Configure(ConfigurationXml(kCameras));
    for (std::size_t n = 0; n < kFrames; ++n) {
      const std::uint8_t kind = n % 10 == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P;
      for (const Camera& camera : kCameras) {
        const Frame frame = camera.MakeFrame(NowMs() + 100 * n, kind, kFrameSize + n);
        if (camera.device == kCameras[0].device) footage.push_back(frame);
        host->SendFrame(frame);
      }
    }
    // The next I-frame ends the last group.
    host->SendFrame(kCameras[0].MakeFrame(NowMs() + 200'000, TOVAK_FRAME_I, 1));
    Stop();
  }

  // Through the relay, unless the address is given.
  void Connect(const std::string& password) {
    Connect(password, service->Address(bucket->Name(), relay->Port()));
  }
  void Connect(const std::string& password, const std::string& address) {
    host->Configure(service->ArchiveXml(address, mirror, password));
    host->SendStatus(S3Service::kUsableXml);
    // Drops the lines logged so far, so that a test reads only what follows the connection.
    TakeLog();
  }

  // The readable frames of the first camera. Every search must come to its end.
  std::vector<Frame> Play(std::chrono::seconds length = 1min,
                          SearchType type = SearchType::kVideo) {
    auto answer = host->Search(SearchXml(type, {kCameras.data(), 1}, EpochSeconds(kTestEpoch),
                                         EpochSeconds(kTestEpoch + length)));
    // A search that plays little or nothing because of a fault must still report its end.
    EXPECT_TRUE(answer.completed);
    std::erase_if(answer.frames, [](const Frame& frame) { return frame.media.empty(); });
    return answer.frames;
  }

  // True only for a real part: all 400 frames fail the size check, which also keeps std::equal
  // within footage. An empty list passes, so callers check for that themselves.
  bool IsStartOfFootage(const std::vector<Frame>& frames) const {
    return frames.size() < kFrames && std::equal(frames.begin(), frames.end(), footage.begin());
  }

  const std::string mirror = scratch / "mirror/";
  // Members are destroyed in reverse order, so the relay and the bucket go before the service that
  // they were made from.
  std::optional<S3Service> service;
  std::optional<S3Bucket> bucket;
  std::optional<FaultyRelay> relay;
  std::vector<Frame> footage;
};

TEST_F(S3Archive, PlaysByteForByteAndFetchesOnlyWhatItNeedsOnce) {
  Play(1min, SearchType::kSummary);
  EXPECT_THAT(FilesBelow(mirror), ElementsAre(kData, kData + 'i'));
  // The summary leaves only this much of the recording in the mirror, while the first camera's
  // frames alone come to more than 2,000,000 bytes.
  EXPECT_EQ(std::filesystem::file_size(mirror + kData), 1978U);

  // Drops the count of what connecting and the summary have cost.
  relay->TakeByteCount();
  const auto opening = Play(5s);
  EXPECT_TRUE(opening.size() >= 50 && IsStartOfFootage(opening));
  // Five seconds are 50 frames. If just those are played, the limit is 60 times 5000, or 300,000
  // bytes, which leaves one group of ten frames for everything else that is transferred.
  EXPECT_LT(relay->TakeByteCount(), (opening.size() + 10) * kFrameSize);

  EXPECT_TRUE(Play() == footage);
  // The frames hold 400 times 5000 plus 79,800 bytes, or 2,079,800. Fetching them all again would
  // break the limit of 2,000,000, so the opening must come from the mirror.
  EXPECT_LT(relay->TakeByteCount(), kFrames * kFrameSize);
  TakeLog();
  EXPECT_TRUE(Play() == footage);
  EXPECT_THAT(TakeLog(), Each(Not(HasSubstr("Download"))));
}

TEST_F(S3Archive, SearchesThatShareAnEmptyMirrorAllPlayTheTruth) {
  std::vector<std::future<bool>> searches;
  for (int n = 0; n < 6; ++n) {
    // The launch policy is needed: without it a search might be deferred until get() and the six
    // would run one after another.
    searches.push_back(std::async(std::launch::async, [this] { return Play() == footage; }));
  }
  for (auto& search : searches) EXPECT_TRUE(search.get());
  // Exactly these two files may remain, so no search leaves a copy of its own behind.
  EXPECT_THAT(FilesBelow(mirror), ElementsAre(kData, kData + 'i'));
}

TEST_F(S3Archive, OutlivesTheEvictionOfEitherFileEvenInMidPlayback) {
  for (const std::string& evicted : {kData, kData + 'i'}) {
    // An empty mirror makes the search below fetch both files itself, also in the second round.
    std::filesystem::remove_all(mirror);
    std::vector<Frame> frames;
    host->Search(SearchXml(SearchType::kVideo, {kCameras.data(), 1}, EpochSeconds(kTestEpoch),
                           EpochSeconds(kTestEpoch + 1min)),
                 standin::Host::kRequester, [&](const SHostEventRecord& post) {
                   if (post.type != TOVAK_TYPE_SEARCH_FRAME || post.length == 0) return 0;
                   frames.push_back(standin::FrameOf(post));
                   // The file disappears after the tenth frame, while 390 are still to come.
                   if (frames.size() == 10) std::filesystem::remove(mirror + evicted);
                   return 0;
                 });
    EXPECT_TRUE(frames == footage) << evicted;
    EXPECT_TRUE(Play() == footage) << evicted;
    // This time the file is missing before the search begins, not during it.
    std::filesystem::remove(mirror + evicted);
    EXPECT_TRUE(Play() == footage) << evicted;
  }
}

TEST_F(S3Archive, WrongCredentialsAndAnUntrustedCertificateEndCleanly) {
  Connect("not-the-password");
  EXPECT_THAT(Play(), IsEmpty());
  // The log has to name the error without giving away the user or the password that was tried.
  EXPECT_THAT(TakeLog(), AllOf(Contains(ContainsRegex("^75 .* error: SignatureDoesNotMatch")),
                               Each(Not(ContainsRegex(service->user + "|not-the-password")))));

  ::unsetenv("AWS_CA_BUNDLE");
  // The password is right again, so what fails now is the check of the certificate, whose
  // authority the removed variable had named.
  Connect(service->password);
  EXPECT_THAT(Play(), IsEmpty());
  EXPECT_THAT(TakeLog(), Contains(ContainsRegex("^75 .* error: NetworkError .*certificate")));
  // Neither failed attempt may leave a file that a later search could take for footage.
  EXPECT_THAT(FilesBelow(mirror), IsEmpty());

  ::setenv("AWS_CA_BUNDLE", service->certificate.c_str(), 1);
  Connect(service->password);
  EXPECT_TRUE(Play() == footage);
}

TEST_F(S3Archive, ACutAndAStalledConnectionEndCleanlyAndTheNextSearchSucceeds) {
  for (const Fault fault : {Fault::kCut, Fault::kStall}) {
    // Without this the second round would be served from the mirror that the first one filled, and
    // would never meet its fault.
    std::filesystem::remove_all(mirror);
    // Half of 2,000,000 bytes gets through, enough for some frames but not for all.
    relay->BreakAfter(kFrames * kFrameSize / 2, fault);
    {
      // The short time-out ends with this block, so the full playback further down runs without
      // it.
      const StallTimeOut short_stall(1s);
      const auto frames = Play();
      EXPECT_TRUE(!frames.empty() && IsStartOfFootage(frames));
    }
    // The incomplete files stay, and the next search has to complete them rather than trust them.
    EXPECT_THAT(FilesBelow(mirror), ElementsAre(kData, kData + 'i'));
    relay->Mend();
    EXPECT_TRUE(Play() == footage);
  }
}

// Also when the target was configured anew meanwhile: the search holds on to the one it began with.
TEST_F(S3Archive, CloseEndsASearchThatWaitsForAStalledService) {
  for (const bool replaced : {false, true}) {
    // A single byte gets through, so the search hangs in its first request, the listing that the
    // log names below.
    relay->BreakAfter(1, Fault::kStall);
    auto search = std::async(std::launch::async, [this] { return Play(); });
    // Close must meet a search that is already waiting, not one that has yet to begin.
    relay->WaitUntilBroken();
    if (replaced) {
      // The new target goes past the relay and is not stalled, so only the old one can hold the
      // search up.
      host->Configure(
          service->ArchiveXml(service->Address(bucket->Name()), mirror, service->password));
    }
    host->Sync();
    host->Close();
    EXPECT_THAT(search.get(), IsEmpty()) << replaced;
    EXPECT_THAT(TakeLog(), Contains(HasSubstr("ListObjects error: Canceled"))) << replaced;

    // The relay must work again before the module connects through it for the next round.
    relay->Mend();
    Start({.log_threshold = 0});
    Connect(service->password);
  }
}

// The target's own thread gets the host's default stack too, and then shakes hands over TLS and
// fetches with 64 KiB.
TEST_F(S3Archive, PlaysOnTheStacksOfAHostThatMakesThemSmall) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the thread sanitizer starts no thread on a stack this small";
#endif
  // The module from SetUp has threads with ordinary stacks. It has to start again once the small
  // default is set.
  Stop();
  const DefaultStack small_stacks(64 * 1024);
  ASSERT_TRUE(small_stacks.IsSet());
  // The calls into the module are made from a small stack as well, since this thread is created
  // under the same default.
  std::thread on_host_thread([this] {
    Start({.log_threshold = 0});
    // Straight to the service: the relay's threads are the test's own.
    Connect(service->password, service->Address(bucket->Name()));
    EXPECT_TRUE(Play() == footage);
    EXPECT_THAT(FilesBelow(mirror), ElementsAre(kData, kData + 'i'));
    // Stopping here ends the module before small_stacks goes out of scope.
    Stop();
  });
  on_host_thread.join();
}

}  // namespace
}  // namespace brask::tovak
