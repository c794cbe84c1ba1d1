// The scanner against a service that misbehaves.

#include <future>

#include "s3_fixture.h"
#include "scripted_service.h"
#include "support/fifo.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
using namespace std::chrono_literals;
using namespace testing;
using Reply = ScriptedService::Reply;

// Accepts the request and sends nothing, but keeps the connection open.
const Reply kSilence{.then_stall = true};
// The id "u" given here is the one that the later abort has to name.
const Reply kOpened = Http(200,
                           "<InitiateMultipartUploadResult><UploadId>u</UploadId>"
                           "</InitiateMultipartUploadResult>");
// Answers a part; completing the upload requires the ETag of every part.
const Reply kStored = Http(200, "", "ETag: \"e\"\r\n");

std::string Failure(const std::string& message) {
  return "<Error><Code>Oops</Code><Message>" + message + "</Message></Error>";
}

Reply Listing(const std::string& content) {
  return Http(200, "<ListBucketResult>" + content + "</ListBucketResult>");
}

std::string Object(const std::string& key) {
  return "<Contents><Key>" + key + "</Key><Size>1</Size></Contents>";
}

// The range is written as first-last/total with both ends included, so 4 bytes from offset 2 are
// "2-5/10".
Reply Partial(const std::string& range, const std::string& body) {
  return Http(206, body, "Content-Range: bytes " + range + "\r\n");
}

// Takes the last byte away after the headers were made, so the reply is shorter than announced.
// The connection then closes, or stays open in silence.
Reply Cut(Reply reply, bool then_stall = false) {
  reply.bytes.pop_back();
  return {reply.bytes, then_stall};
}

class S3Faults : public S3Fixture {
 protected:
  // Points the scanner at the scripted port instead of the real service's.
  void Prepare() override {
    script.emplace(*service);
    properties = service->Properties("bucket", mirror.Path(), script->Port());
  }

  std::optional<ScriptedService> script;
};

TEST_F(S3Faults, AWrongAnswerWritesNothing) {
  // An empty range asks for the whole object. A range must be answered by 206 with exactly the
  // bytes asked for, and a 200 is refused even if the range starts at 0. In the last two the end
  // cannot be trusted: one gives no length, the other lacks the final chunk.
  const std::pair<Reply, s3::ByteRange> cases[] = {
      {Http(200, "0123456789"), {2, 4}},
      {Http(200, "0123456789"), {0, 4}},
      {Partial("3-6/10", "3456"), {2, 4}},
      {Partial("2-4/10", "234"), {2, 4}},
      {Partial("2-6/10", "23456"), {2, 4}},
      {Partial("2-5/10", "23456"), {2, 4}},
      {Partial("2-5/10", "234"), {2, 4}},
      {Cut(Partial("2-5/10", "2345")), {2, 4}},
      {Http(403, Failure("no")), {2, 4}},
      {Http(301, "moved", "Location: /\r\n"), {}},
      {Partial("0-3/10", "0123"), {}},
      {Cut(Http(200, "0123456789")), {}},
      {{"HTTP/1.1 200 OK\r\n\r\n0123"}, {}},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n01\r\n"}, {}},
  };
  WriteFile(mirror / "old", "old bytes");
  for (const auto& [reply, range] : cases) {
    SCOPED_TRACE(reply.bytes);
    script->Script({reply});
    // Once over an existing file, which must keep its bytes, and once for a new one, which must
    // not appear.
    for (const auto& result :
         {Download("old", range.offset, range.size), Download("new", range.offset, range.size)}) {
      EXPECT_EQ(Wait(result), IResult::kFailed);
    }
    EXPECT_THAT(FilesBelow(mirror.Path()), ElementsAre("old"));
    EXPECT_EQ(ReadFile(mirror / "old"), "old bytes");
  }
  // The service did answer, however wrongly, so none of this counts as an outage.
  EXPECT_EQ(scanner->CountOutages(), 0U);
}

// Were it to wait for a reader of a FIFO, the transfer would hold every search that needs it.
TEST_F(S3Faults, ARangeGoesIntoNothingButARegularFile) {
  const std::filesystem::path fifos[] = {mirror / "pipe"};
  MakeFifo(fifos[0]);
  script->Script({Partial("2-5/10", "2345")});
  // Starts as the opposite of what is expected, so that a download that never ended cannot pass.
  IResult::Status status = IResult::kCompleted;
  EXPECT_TRUE(EndsInTime([&] { status = Wait(Download("pipe", 2, 4)); }, fifos));
  EXPECT_EQ(status, IResult::kFailed);
  EXPECT_TRUE(std::filesystem::is_fifo(fifos[0]));
}

TEST_F(S3Faults, RetriesAFewTimesWhereThatMayHelp) {
  // An error of the service, a connection closed without a byte and a reply cut short are each
  // retried; the fourth attempt succeeds.
  script->Script({Http(503, ""), {}, Cut(Http(200, "a longer first try")), Http(200, "whole")});
  EXPECT_EQ(Wait(Download("a")), IResult::kCompleted);
  // The third attempt brought more bytes than this one, so a remainder of it would show at the
  // end.
  EXPECT_EQ(ReadFile(mirror / "a"), "whole");
  EXPECT_THAT(script->TakeRequests(), Each(HasSubstr("User-Agent: Quorvane/ /Harrowgate\r\n")));

  // One scripted reply serves all four attempts at 500. A 404 would not change, so it is asked
  // once.
  for (const auto& [status, requests] : {std::pair{500, 4}, {404, 1}}) {
    // The message repeats the credentials, which must reach neither the caller nor the log.
    script->Script({Http(status, Failure(service->user + " and " + service->password))});
    TakeLog();
    EXPECT_FALSE(scanner->RemoveFile(mirror / "a", err));
    EXPECT_THAT(script->TakeRequests(), SizeIs(requests));
    EXPECT_EQ(err, "*** and ***");
    EXPECT_THAT(TakeLog(), ElementsAre("0 RemoveFile key=a",
                                       "75 RemoveFile, ListObjects error: Oops *** and ***"));
  }
}

TEST_F(S3Faults, AFailureInsideASuccessIsAFailure) {
  const Reply copied = Http(200, "<CopyObjectResult/>");
  const Reply kept = Http(200, "<DeleteResult>" + Failure("kept") + "</DeleteResult>");
  // S3 can send status 200 before a copy is finished and report the failure in the body. The cases
  // are such an error, a body with nothing in it, and a good copy whose source then could not be
  // deleted.
  for (const std::deque<Reply>& replies : {std::deque{Http(200, " \n" + Failure("not copied"))},
                                           {Http(200, "  ")},
                                           {copied, Listing(Object("a")), kept}}) {
    script->Script(replies);
    EXPECT_FALSE(scanner->RenameFile(mirror / "a", mirror / "b", err));
    EXPECT_THAT(script->TakeRequests(), SizeIs(replies.size()));
  }
  // A service may copy an object onto itself: the object is then all there is.
  script->Script({copied});
  // Going on to delete the source would destroy the object, hence a single request.
  EXPECT_TRUE(scanner->RenameFile(mirror / "a", mirror / "a", err));
  EXPECT_THAT(script->TakeRequests(), SizeIs(1));

  // The directory below is listed in turn, and the refusal to delete its one object has to reach
  // the caller.
  script->Script({Listing("<CommonPrefixes><Prefix>d/e/</Prefix></CommonPrefixes>"),
                  Listing(Object("d/e/f")), kept});
  EXPECT_FALSE(scanner->DeleteDirectory(mirror / "d", err, true));
  EXPECT_EQ(err, "kept");
}

TEST_F(S3Faults, ABadListingDeletesNothing) {
  // No listing at all, a key outside the directory, 5 MiB of blanks, and a listing that claims to
  // go on but gives no token for it.
  for (const Reply& reply :
       {Http(200, "<html/>"), Listing(Object("elsewhere/x")), Listing(std::string(5 << 20, ' ')),
        Listing("<IsTruncated>true</IsTruncated>" + Object("d/again"))}) {
    script->Script({reply});
    EXPECT_FALSE(scanner->DeleteDirectory(mirror / "d", err, true));
    // All requests are GETs: even the key that does belong to the directory is not deleted on the
    // strength of such a listing.
    EXPECT_THAT(script->TakeRequests(), Each(StartsWith("GET ")));
  }
}

// Tokens tell nothing of their order, so the listing of buckets could otherwise go round for ever.
TEST_F(S3Faults, ABucketListingThatComesBackToATokenEnds) {
  // The bucket looked for is never on the page, so the search has to follow the token.
  const auto page = [](const std::string& token) {
    return Http(200,
                "<ListAllMyBucketsResult><Buckets><Bucket><Name>other</Name></Bucket></Buckets>"
                "<ContinuationToken>" +
                    token + "</ContinuationToken></ListAllMyBucketsResult>");
  };
  script->Script({page("a"), page("b"), page("a"), page("b"), page("a"), page("b")});
  EXPECT_FALSE(scanner->TestDirectory(mirror.Path()));
  // The third page brings back "a". Comparing with the previous token alone would miss this, as it
  // was "b".
  EXPECT_THAT(script->TakeRequests(), SizeIs(3));
}

TEST_F(S3Faults, AFailedUploadInPartsIsAbortedAndCanBeRetried) {
  // One byte more than 5 MiB, the least that S3 takes for a part other than the last, makes two
  // parts.
  WriteFile(mirror / "big", std::string((5 << 20) + 1, 'x'));
  script->Script({kOpened, kStored, kStored, Http(200, Failure("not closed"))});
  const auto failed = scanner->Upload(mirror / "big", mirror / "big", {});
  EXPECT_EQ(Wait(failed), IResult::kFailed);
  // The fifth request, after the opening, two parts and the completion that failed.
  EXPECT_THAT(script->TakeRequests(5).back(), StartsWith("DELETE /bucket/big?uploadId=u "));

  // The retry opens a new upload, as the old one has been aborted.
  script->Script({kOpened, kStored, kStored, Http(200, "<CompleteMultipartUploadResult/>")});
  EXPECT_EQ(Wait(scanner->RetryUpload(failed)), IResult::kCompleted);
}

// The service would keep the parts, and charge for them, until told otherwise.
TEST_F(S3Faults, AnUploadInPartsCutByStopOrDestructionIsAbortedAtTheService) {
  WriteFile(mirror / "big", std::string((5 << 20) + 1, 'x'));
  const std::function<void()> stop = [&] { scanner->StopRequests(); };
  const std::function<void()> destroy = [&] { scanner.reset(); };
  const Matcher<std::vector<std::string>> aborted =
      ElementsAre(StartsWith("DELETE /bucket/big?uploadId=u "));
  const std::tuple<std::function<void()>, Reply, std::chrono::seconds> cases[] = {
      {stop, Http(204, ""), kNever},
      {destroy, Http(204, ""), kNever},
      // An abort that is never answered holds up the end of the scanner for its limit only.
      {destroy, kSilence, 1s}};
  for (const auto& [cut, answer, limit] : cases) {
    // Has to be set before Connect, which builds the scanner with it.
    patience.clean_up = limit;
    Connect();
    // One part is stored and the other gets no answer, so the upload is still open when it is cut.
    script->Script({kOpened, kStored, kSilence, answer});
    const auto upload = scanner->Upload(mirror / "big", mirror / "big", {});
    // Waits until all three requests have arrived; an earlier cut might find nothing to abort.
    script->TakeRequests(3);
    cut();
    EXPECT_EQ(Wait(upload), IResult::kCanceled);
    // The scanner's end waits for the abort, so the requests are complete when they are looked at
    // below.
    scanner.reset();
    // Within a limit this short, a busy machine may not even get the abort out.
    EXPECT_THAT(script->TakeRequests(), limit == kNever ? aborted : AnyOf(aborted, IsEmpty()));
  }
}

TEST_F(S3Faults, AStalledServiceCostsOneRoundOfTimeOutsHoweverMuchIsWaiting) {
  patience.stall = 1s;
  Connect();
  script->Script({kSilence});
  std::vector<std::shared_ptr<IResult>> results;
  for (int n = 0; n < 200; ++n) results.push_back(Download(std::to_string(n)));
  for (const auto& result : results) EXPECT_EQ(Wait(result), IResult::kFailed);
  // Far fewer requests than the 200 downloads: those still waiting fail along with the ones that
  // timed out, instead of each spending a second of its own.
  EXPECT_THAT(script->TakeRequests(), SizeIs(Le(32)));
  EXPECT_GT(scanner->CountOutages(), 0U);

  // An outage does not last: the next download reaches the service again.
  script->Script({Http(200, "back")});
  EXPECT_EQ(Wait(Download("0")), IResult::kCompleted);
}

// Were any of these to wait for the service, the test would run into its own time limit.
TEST_F(S3Faults, CancelStopAndDestructionDoNotWaitForTheService) {
  const std::function<void(IResult&)> endings[] = {[](IResult& result) { result.Cancel(); },
                                                   [&](IResult&) { scanner->StopRequests(); },
                                                   [&](IResult&) { scanner.reset(); }};
  for (const auto& end : endings) {
    std::promise<void> half_way;
    std::once_flag once;
    Connect([&](const IScanner*, const auto&, const PropertyMap& info) {
      // Progress may be reported repeatedly, and setting a promise twice throws.
      if (info.at(kResult) == kProgress) std::call_once(once, [&] { half_way.set_value(); });
    });
    // Sends all but the last byte and then falls silent, which holds the download half way.
    script->Script({Cut(Http(200, "half an index"), true)});
    const auto result = Download("a.psi");
    half_way.get_future().wait();
    // What has arrived so far is in a hidden working file, not under the final name.
    EXPECT_THAT(FilesBelow(mirror.Path()), ElementsAre(StartsWith(".")));
    end(*result);
    EXPECT_EQ(Wait(result), IResult::kCanceled);
    EXPECT_THAT(FilesBelow(mirror.Path()), IsEmpty());
    // The callback refers to variables of this round, so the scanner must not outlive them.
    scanner.reset();
  }

  Connect();
  script->Script({kSilence});
  // Runs in a thread of its own because it blocks until StopRequests ends it.
  auto query = std::async(std::launch::async, [&] { return scanner->TestDirectory(mirror / "d"); });
  script->TakeRequests(1);
  scanner->StopRequests();
  // The first was cut while it waited; the second begins after the stop and must fail at once too.
  EXPECT_FALSE(query.get() || scanner->TestDirectory(mirror / "d"));
}

}  // namespace
}  // namespace qo::archiving
