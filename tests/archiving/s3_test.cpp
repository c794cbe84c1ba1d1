// The scanner against the real service.

#include <future>
#include <random>

#include "s3_fixture.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
using namespace testing;

// The generator starts from its default seed at each call, so the bytes are the same in every run,
// and a shorter result is the beginning of a longer one.
std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::ranges::generate(bytes, [random = std::minstd_rand()]() mutable { return random() >> 8; });
  return bytes;
}

class S3 : public S3Fixture {
 protected:
  // SetUp has constructed `service` by now and builds the scanner afterwards, so the scanner sees
  // the bucket's name and the mirror's path.
  void Prepare() override {
    bucket.emplace(*service);
    properties = service->Properties(bucket->Name(), mirror.Path());
  }

  // The names come in the order of the set. The query also overwrites `count` and `bytes`, which
  // some tests read after calling this.
  std::vector<std::string> Names(const std::string& directory) {
    std::set<SDirEntry> files;
    EXPECT_TRUE(scanner->QueryDirectory(mirror / directory, count, bytes, &files, false, err));
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.name);
    return names;
  }

  // As a member of the derived class it is destroyed before the fixture's `service`, on which it
  // was built.
  std::optional<S3Bucket> bucket;
  int count = 0;
  std::uint64_t bytes = 0;
};

TEST_F(S3, AnswersQueries) {
  // The leading digits of "2024x" count as the year 2024, while 1969 is left out. The names "a.ps"
  // and "a.psi" share a beginning, as do "2024" and "2024x", so that a match by prefix alone would
  // show.
  bucket->Put({{"1969/x", ""},
               {"2024x/x", ""},
               {"2025/06/a.ps", "12345"},
               {"2025/06/a.psi", "12"},
               {"2025/06/02/x", "1"},
               {"top", ""}});
  TakeLog();
  std::set<int> years;
  EXPECT_TRUE(scanner->GetYears(mirror.Path(), years, err));
  EXPECT_THAT(years, ElementsAre(2024, 2025));

  std::set<SDirEntry> files;
  EXPECT_TRUE(scanner->QueryDirectory(mirror / "2025/06", count, bytes, &files, true, err));
  // Ten minutes either way allow for a difference between the service's clock and the local one.
  const auto recent = AllOf(Gt(std::time(nullptr) - 600), Lt(std::time(nullptr) + 600));
  EXPECT_THAT(files, ElementsAre(FieldsAre("2025/06/a.ps", "a.ps", 5, true, recent),
                                 FieldsAre("2025/06/a.psi", "a.psi", 2, true, recent)));
  // Two files of 5 and 2 bytes. The object in the subdirectory 02 is counted in neither number.
  EXPECT_THAT(std::pair(count, bytes), Pair(2, 7));
  EXPECT_TRUE(scanner->TestDirectory(mirror / "2025/06"));
  EXPECT_THAT(TakeLog(),
              ElementsAre("0 GetYears key=", "0 QueryDirectory key=2025/06/",
                          "0 TestDirectory key=2025/06 dir=" + mirror / "2025/06 found=true"));

  // A directory without objects is no error: the query inside Names still answers true, but sets
  // the count to -1 instead of 0.
  EXPECT_THAT(Names("2025/07"), IsEmpty());
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(scanner->TestDirectory(mirror.Path()) && scanner->TestDirectory(mirror / "2025/"));
  // Only "2024x/" exists, and "top" is an object with nothing below it, so neither is a directory.
  EXPECT_FALSE(scanner->TestDirectory(mirror / "2024") || scanner->TestDirectory(mirror / "top"));
  EXPECT_TRUE(scanner->TestFile(mirror / "top") && scanner->TestFile(mirror / "2025/06/a.ps"));
  EXPECT_FALSE(scanner->TestFile(mirror / "2025/06/a") || scanner->TestFile(mirror / "2025"));
  EXPECT_TRUE(scanner->GetFileSize(mirror / "2025/06/a.ps", bytes, err));
  EXPECT_FALSE(scanner->GetFileSize(mirror / "2025/06/a", bytes, err));
  // The failed query for the missing file has left the size of the one before, and no error text.
  EXPECT_THAT(std::pair(bytes, err), Pair(5, ""));
}

TEST_F(S3, ListsAndDeletesBeyondTheFirstPage) {
  std::map<std::string, std::string> objects{{"h/z/last", "1"}};
  // S3 lists at most 1000 keys in a reply and deletes at most 1000 in a request, so 1004 objects
  // need a second round of both. The blanks and the plus sign have to survive being encoded in
  // requests.
  for (int n = 0; n < 1003; ++n) objects["h/a  +" + std::to_string(n)] = "1";
  bucket->Put(objects);

  EXPECT_THAT(Names("h"), SizeIs(1003));
  EXPECT_EQ(count, 1003);
  // In key order "a  +999" is the last of the 1003 files and "z/" follows it, so both lie beyond
  // the first 1000 keys.
  EXPECT_TRUE(scanner->TestDirectory(mirror / "h/z") && scanner->TestFile(mirror / "h/a  +999"));
  std::filesystem::space_info space{};
  EXPECT_TRUE(scanner->GetDiskSpace("", space, err));
  // Each of the 1004 objects holds one byte, "h/z/last" included.
  EXPECT_EQ(space.capacity - space.available, 1004U);

  EXPECT_TRUE(scanner->DeleteDirectory(mirror / "h", err, true)) << err;
  EXPECT_TRUE(scanner->GetDiskSpace("", space, err));
  EXPECT_EQ(space.free, 1ULL << 50);
}

TEST_F(S3, RenamesAndDeletesExactlyWhatIsNamed) {
  // Has blanks at both ends and text that looks like XML markup, a character reference and a
  // percent escape. Encoding or decoding it once too often would name a different object.
  const std::string odd = " a  &#x41;<b>+%41?é ";
  bucket->Put({{"d/" + odd, "odd"}, {"d/05", ""}, {"d/05/in", ""}, {"d/05.ps", ""}, {"d2/x", ""}});

  EXPECT_TRUE(scanner->RenameFile(mirror / ("d/" + odd), mirror / ("d/=" + odd), err)) << err;
  // The source does not exist, so the target must stay as it is; "05.ps" is still listed below.
  EXPECT_FALSE(scanner->RenameFile(mirror / "d/none", mirror / "d/05.ps", err));
  EXPECT_THAT(TakeLog(), Contains(StartsWith("75 RenameFile, PutObject error: NoSuchKey")));
  // Without the recursive flag this removes the object "d/05" itself and leaves "d/05/in". The
  // next call likewise leaves what is below "d/", and removing the absent "d/05.p" succeeds
  // without touching "d/05.ps".
  EXPECT_TRUE(scanner->DeleteDirectory(mirror / "d/05", err, false));
  EXPECT_TRUE(scanner->DeleteDirectory(mirror / "d/", err, false));
  EXPECT_TRUE(scanner->RemoveFile(mirror / "d/05.p", err));
  EXPECT_THAT(Names("d"), ElementsAre("05.ps", '=' + odd));
  EXPECT_THAT(Names("d/05"), ElementsAre("in"));

  EXPECT_TRUE(scanner->DeleteDirectory(mirror / "d", err, true));
  EXPECT_FALSE(scanner->TestDirectory(mirror / "d"));
  // "d2" begins with the name of the deleted directory but is not below it.
  EXPECT_THAT(Names("d2"), ElementsAre("x"));
}

TEST_F(S3, DownloadsObjectsAndRangesIntoTheCache) {
  const std::string data = Noise(300'000);
  bucket->Put({{"h/a.bin", data}, {"h/empty", ""}});
  properties[kCacheEnable] = "";
  // The scanner from SetUp was built before the cache was enabled.
  Connect();
  const std::string path = mirror / "h/a.bin";

  const auto range = Download("h/a.bin", 4096, 65536);
  EXPECT_EQ(Wait(range), IResult::kCompleted);
  // The range lands at its own offset in the local file, and the 4096 bytes before it read as
  // zeros.
  EXPECT_TRUE(ReadFile(path) == std::string(4096, '\0') + data.substr(4096, 65536));
  EXPECT_THAT(TakeLog(),
              ElementsAre("0 Download remote=h/a.bin local=" + path + " offset=4096 size=65536",
                          "0 cache+ file=" + path + " size=65536 count=1 total=65536",
                          "0 DownloadFile key=h/a.bin complete @ 0.00 Mbps size=65536"));
  EXPECT_EQ(Wait(range), IResult::kCompleted);
  // The first claim succeeds and the second is refused, so one completion cannot be handled twice.
  EXPECT_TRUE(range->ClaimCompletion() && !range->ClaimCompletion());
  EXPECT_EQ(range->GetBytesTransferred(), 65536U);
  range->Release();
  // Release takes the outcome away: the same result now reads as failed, with a total of 0.
  EXPECT_THAT(std::pair(Wait(range), range->GetBytesTotal()), Pair(IResult::kFailed, 0));

  // The last of these reaches beyond the end of the object.
  for (const auto& result : {Download("h/a.bin", 0, 4096), Download("h/a.bin", 69632, 900'000)}) {
    EXPECT_EQ(Wait(result), IResult::kCompleted);
  }
  // The three ranges meet at 4096 and at 4096 + 65536 = 69632, and the last is cut at the object's
  // end at 300000, so the file is whole.
  EXPECT_TRUE(ReadFile(path) == data);

  // The local file is now five bytes longer than the object. Overwriting it from the start without
  // cutting it would leave "stale" at its end.
  WriteFile(path, data + "stale");
  EXPECT_EQ(Wait(Download("h/a.bin")), IResult::kCompleted);
  EXPECT_TRUE(ReadFile(path) == data);

  EXPECT_TRUE(scanner->DownloadDirectory(
      mirror / "h", mirror / "copy", count, bytes,
      {{.name = "a.bin", .byName = true}, {.name = "empty", .byName = true}}, err));
  EXPECT_THAT(std::pair(count, bytes), Pair(2, data.size()));
  // "h/empty" was fetched only into the copy, so it does not appear below "h".
  EXPECT_THAT(FilesBelow(mirror.Path()), ElementsAre("copy/a.bin", "copy/empty", "h/a.bin"));
}

TEST_F(S3, DownloadDirectoryTellsAFileThatCannotBeWrittenFromARefusal) {
  bucket->Put({{"h/a.bin", "data"}});
  std::filesystem::create_directories(mirror / "copy/a.bin");  // in the way of the file
  TakeLog();
  EXPECT_FALSE(scanner->DownloadDirectory(mirror / "h", mirror / "copy", count, bytes,
                                          {{.name = "a.bin", .byName = true}}, err));
  // A local failure is logged without the name of a request; the refusal below names GetObject and
  // the service's error code.
  EXPECT_THAT(TakeLog(), Contains(StartsWith("75 DownloadDirectory error: ")));
  EXPECT_THAT(err, Not(IsEmpty()));

  EXPECT_FALSE(scanner->DownloadDirectory(mirror / "h", mirror / "copy", count, bytes,
                                          {{.name = "absent", .byName = true}}, err));
  EXPECT_THAT(TakeLog(), Contains(StartsWith("75 DownloadDirectory, GetObject error: NoSuchKey")));
}

TEST_F(S3, AnEvictedDataFileComesBackWithItsHeader) {
  const std::string data = Noise(10'000);
  bucket->Put({{"a.ps", data}});
  const auto result = Download("a.ps", 5000, 1000);
  EXPECT_EQ(Wait(result), IResult::kCompleted);
  EXPECT_EQ(result->GetBytesTotal(), 1000U);
  // The request began at 5000, yet the file also holds the object's first 1978 bytes, with zeros
  // between the two pieces. The total above stays at 1000, so these extra bytes are not counted in
  // it.
  EXPECT_TRUE(ReadFile(mirror / "a.ps") ==
              data.substr(0, 1978) + std::string(5000 - 1978, '\0') + data.substr(5000, 1000));
}

TEST_F(S3, AFailedDownloadLeavesNothingAndItsRetryIsReportedLikeAnyOther) {
  std::vector<std::string> reports;
  properties[kCacheEnable] = "";
  Connect([&](const IScanner*, const auto& result, const PropertyMap& info) {
    reports.push_back(info.at(kResult) + ' ' + IResult::StatusName(result->GetStatus()));
  });
  const auto failed = Download("late.psi");
  EXPECT_EQ(Wait(failed), IResult::kFailed);
  EXPECT_THAT(FilesBelow(mirror.Path()), IsEmpty());
  // The missing object leaves no error line in the log; the failure shows in the status and in the
  // reports to the callback.
  EXPECT_THAT(TakeLog(), ElementsAre("0 Download remote=late.psi local=" + mirror / "late.psi"));

  bucket->Put({{"late.psi", "index"}});
  auto retried = scanner->RetryDownload(failed);
  EXPECT_EQ(Wait(retried), IResult::kCompleted);
  EXPECT_EQ(ReadFile(mirror / "late.psi"), "index");
  EXPECT_THAT(TakeLog(), Contains(StartsWith("0 cache+")));
  // The first three reports belong to the failed download, the last three to its retry, which
  // starts again with a Status of its own.
  EXPECT_THAT(reports,
              ElementsAre("Status IN_PROGRESS", "Error FAILED", "Status FAILED",
                          "Status IN_PROGRESS", "Progress IN_PROGRESS", "Status COMPLETED"));

  // It was never released.
  const std::weak_ptr<IResult> watch = std::exchange(retried, nullptr);
  // `retried` has been emptied into a weak pointer, so the scanner must not leave a reference
  // behind when it goes.
  scanner.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(S3, RefusesTransfersThatCannotBeRight) {
  const auto released = Download("none");
  Wait(released);
  released->Release();
  TakeLog();
  // In order: a path that climbs above the mirror through backslashes, an offset without a size, a
  // range whose end wraps around to 1, an empty key, a retry of a released result, a local file
  // that does not exist, and a header value with a line break.
  EXPECT_THAT((std::array{Download(R"(h/a\..\..\..\escaped.ps)"), Download("a", 1, 0),
                          Download("a", ~0ULL, 2), Download(""), scanner->RetryDownload(released),
                          scanner->Upload(mirror / "none", mirror / "none", {}),
                          scanner->Upload(service->certificate, "a", {{"a", "b\r\nc: d"}})}),
              Each(IsNull()));
  EXPECT_THAT(TakeLog(),
              Contains(MatchesRegex("75 (Download|RetryDownload|Upload) error: .+")).Times(7));

  // Metadata that cannot be a header, or whose signature would not match the service's.
  for (const auto& [name, value] : std::initializer_list<std::pair<std::string, std::string>>{
           {"", "b"}, {"a b", "c"}, {"a:b", "c"}, {"a(b)", "c"}, {"a", "b\tc"}, {"a", "b\x7f"}}) {
    // The certificate merely serves as a local file that exists, so that a refusal is due to the
    // metadata.
    EXPECT_THAT(scanner->Upload(service->certificate, "a", {{name, value}}), IsNull()) << name;
  }
}

TEST_F(S3, UploadsLargeFilesInPartsWithTheirMetadata) {
  // 10 MiB and one byte, the 10485761 of the log lines below.
  const std::string data = Noise((10 << 20) + 1);
  WriteFile(mirror / "local", data);
  // A blank value is left out: libcurl cannot sign a header without one as the service does.
  const auto upload = scanner->Upload(mirror / "local", mirror / "big",
                                      {{"Camera", "gate  1"},
                                       {"a+b", "c"},
                                       {"!#$%&'*-.^`|~", "marks"},
                                       {"Padded", "\t gate 2 "},
                                       {"Blank", " \t "}});
  ASSERT_EQ(Wait(upload), IResult::kCompleted);
  EXPECT_EQ(upload->GetBytesTransferred(), data.size());
  EXPECT_THAT(TakeLog(), ElementsAre("0 Upload old=" + mirror / "local new=big size=10485761",
                                     "0 UploadFile key=big complete @ 0.00 Mbps size=10485761"));

  const auto download = Download("big");
  EXPECT_EQ(Wait(download), IResult::kCompleted);
  // Names come back in lower case. Blanks around a value are trimmed, but the two inside "gate  1"
  // are kept.
  EXPECT_THAT(download->GetMetadata(),
              UnorderedElementsAre(Pair("camera", "gate  1"), Pair("a+b", "c"),
                                   Pair("!#$%&'*-.^`|~", "marks"), Pair("padded", "gate 2")));
  EXPECT_TRUE(ReadFile(mirror / "big") == data);
}

TEST_F(S3, StoresWorkingFilesUnderTheirFinalName) {
  properties[kSuppressWorkingFiles] = "";
  Connect();
  WriteFile(mirror / "local", "123");
  for (const char* name : {"a.workingps", "b.workingps", "c.workingps"}) {
    EXPECT_EQ(Wait(scanner->Upload(mirror / "local", mirror / name, {})), IResult::kCompleted);
  }
  // The object is stored as "c.ps", yet it is still found under its working name, and the rename
  // to the final name succeeds.
  EXPECT_TRUE(scanner->GetFileSize(mirror / "c.workingps", bytes, err));
  EXPECT_TRUE(scanner->RenameFile(mirror / "c.workingps", mirror / "c.ps", err));
  EXPECT_THAT(Names(""), ElementsAre("a.ps", "b.ps", "c.ps"));

  // Only the last two are remembered, and only until they are renamed.
  for (const char* name : {"a.ps", "b.ps", "c.ps"}) {
    EXPECT_TRUE(scanner->DeleteDirectory(mirror / name, err, false));
  }
  // "a" was pushed out by the two later uploads and "c" was forgotten at its rename, so both are
  // deleted. "b" is still remembered as a working file: its deletion answers true but leaves the
  // object.
  EXPECT_THAT(Names(""), ElementsAre("b.ps"));
}

TEST_F(S3, VerifiesTheCertificateUnlessToldNotTo) {
  ::unsetenv("AWS_CA_BUNDLE");
  for (const std::string verify : {"true", "TRUE"}) {
    properties[kVerifySSL] = verify;
    Connect();
    // With "true" the service's certificate does not pass and the request fails. The value is
    // compared by case, so "TRUE" leaves the check off and the request succeeds.
    EXPECT_EQ(scanner->TestDirectory(mirror.Path()), verify != "true");
  }
}

TEST_F(S3, ACallbackMayUseAndEvenDestroyItsScanner) {
  bucket->Put({{"a", "1"}});
  std::promise<void> started;
  // Shared with the callback, so that the promise still exists while set_value() returns, even if
  // the test has already ended.
  const auto gone = std::make_shared<std::promise<void>>();
  Connect([&, gone](const IScanner*, const auto&, const PropertyMap&) {
    // Holds the transfer until Download has returned, so that `scanner` is not reset while the
    // test's thread is calling through it. A promise gives out its future once, so a second report
    // would throw here.
    started.get_future().wait();
    EXPECT_FALSE(scanner->TestFile(mirror / "a"));  // Fails instead of waiting for itself.
    scanner.reset();
    gone->set_value();
  });
  const auto result = Download("a");
  started.set_value();
  gone->get_future().wait();
  // The result outlives its scanner, and tells that the transfer was cut off.
  EXPECT_EQ(Wait(result), IResult::kCanceled);
}

}  // namespace
}  // namespace qo::archiving
