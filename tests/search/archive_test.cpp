// Searches that reach archive targets.

#include "archiving/local_disk_scanner.h"
#include "search/search_fixture.h"

namespace brask::tovak {
namespace {

using namespace qo::archiving;
namespace fs = std::filesystem;

struct FinishedTransfer final : IResult {
  explicit FinishedTransfer(Status outcome) : status(outcome) {}
  bool WaitUntilFinished() override { return true; }
  void Cancel() override {}
  bool ClaimCompletion() override { return true; }
  void Release() override { status = kFailed; }
  std::uint64_t GetBytesTransferred() const override { return 0; }
  std::uint64_t GetBytesTotal() const override { return 0; }
  void GetLastError(std::string&) const override {}
  std::string GetId() const override { return {}; }
  Status GetStatus() const override { return status; }
  PropertyMap GetMetadata() const override { return {}; }
  std::int64_t GetElapsedMs() const override { return 0; }

  Status status;
};

// An object store whose bucket is a directory. It notes what is fetched.
struct FakeStore final : CLocalDiskScanner {
  FakeStore(std::string bucket_path, std::string mirror_path)
      : CLocalDiskScanner({{kType, "5"}, {kFullyMountedPath, mirror_path}}),
        bucket(std::move(bucket_path)),
        mirror(std::move(mirror_path)) {}

  Path Remote(const Path& path) const { return bucket / path.lexically_relative(mirror); }

  bool TestDirectory(const Path& path) override {
    outages += dead ? 1 : 0;
    return !dead && fs::is_directory(Remote(path));
  }
  bool QueryDirectory(const Path& dir, int& count, std::uint64_t& bytes, std::set<SDirEntry>* files,
                      bool with_times, std::string& err) override {
    return CLocalDiskScanner::QueryDirectory(Remote(dir), count, bytes, files, with_times, err);
  }
  bool IsInBasePath(const Path& path) const override { return path.string().starts_with(mirror); }
  std::uint64_t CountOutages() const override { return outages; }

  std::shared_ptr<IResult> Download(const Path& remote, const Path& local, std::uint64_t offset,
                                    std::uint64_t size) override {
    fetched.push_back(Format("%s %d+%d", local.filename().c_str(), int(offset), int(size)));
    if (offset != 0 && range_outcome) return std::make_shared<FinishedTransfer>(*range_outcome);
    std::string bytes = ReadFile(Remote(remote)).substr(static_cast<std::size_t>(offset));
    if (size != 0 && size < bytes.size()) bytes.resize(static_cast<std::size_t>(size));
    if (!fs::exists(local)) WriteFile(local, "");
    Damage(local, offset, bytes);
    std::erase(expired, local);
    for (const Path& path : std::exchange(expired, {})) fs::remove(path);
    return std::make_shared<FinishedTransfer>(IResult::kCompleted);
  }

  const std::string bucket;
  const std::string mirror;
  Texts fetched;
  std::vector<Path> expired;  // The next download evicts them, as the cache would.
  bool dead = false;
  int outages = 0;
  std::optional<IResult::Status> range_outcome;  // When set, ranges end so and write nothing.
};

class ArchiveTest : public SearchTest {
 protected:
  ArchiveTest() { drives.archives = {store}; }

  Texts TakeFetched() { return std::exchange(store->fetched, {}); }
  static std::string Packets(int first, int count) {
    return Format("0000-00030180.ps %d+%d", int(PacketAt(first)), count * 64);
  }

  const std::string bucket = root / "bucket/";
  const std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>(bucket, root / "mirror");
};

TEST_F(ArchiveTest, ASummaryFetchesOnlyTheIndexAndHeadOfWantedRecordings) {
  const std::string path = WriteRecording(bucket, kTen, Footage(kTen, 5));
  WriteRecording(bucket, kTen, Footage(kTen, 5), StreamId{0x00030280});
  WriteRecording(bucket, kTen, Footage(kTen, 5), StreamId{0x10030180});
  WriteFile(MetadataPathOf(path), "");
  WriteFile(bucket + "2025/06/02/10/0000-00030180\\..\\..\\outside.psi", "");
  WriteFile(bucket + "2025/06/02/10/x.ps", "");

  const Query summary{.type = 0,
                      .content = OfTestDevice(Numbered("Input", 0), Numbered("Input", 1))};
  EXPECT_THAT(Search(summary).result, HasSubstr("Start='0' End='4'"));
  EXPECT_THAT(TakeFetched(), ElementsAre("0000-00030180.ps 0+1978", "0000-00030180.psi 0+0"));
  EXPECT_THAT(log.Take(), IsSupersetOf({"0 cloud dir exists " + root / "mirror/2025",
                                        std::string("0 hints[]=0x301000,0x301021")}));
  Search(summary);
  EXPECT_THAT(TakeFetched(), IsEmpty());
}

TEST_F(ArchiveTest, PlaybackFetchesWhatItPlaysAndNothingTwice) {
  WriteRecording(bucket, kTen, Footage(kTen, 290));
  Search({.type = 0});
  TakeFetched();

  EXPECT_EQ(Search({.start = kTen + 280s, .resolution = 8}).frames, At({280, 288}));
  EXPECT_THAT(TakeFetched(), ElementsAre(Packets(280, 1), Packets(288, 1)));

  const Query span{.start = kTen + 41s, .end = kTen + 200s};
  EXPECT_EQ(Search(span).frames, Payloads(Footage(kTen + 40s, 160)));
  EXPECT_THAT(TakeFetched(), ElementsAre(Packets(40, 151), Packets(191, 9)));
  EXPECT_THAT(Search(span).frames, SizeIs(160));
  EXPECT_THAT(TakeFetched(), IsEmpty());
}

// Another search may fill the mirror after this one has read ahead over a hole in it.
TEST_F(ArchiveTest, WhatWasReadAheadIsReadAgainBeforeItIsFetched) {
  const std::string path = WriteRecording(bucket, kTen, Footage(kTen, 200));
  Search({.type = 0});
  // The mirror now holds the last frames, and a hole up to them.
  EXPECT_EQ(Search({.start = kTen + 180s}).frames, Payloads(Footage(kTen + 180s, 20)));
  TakeFetched();
  on_frame = [&](std::size_t frames) {
    if (frames == 2) Damage(store->mirror + "/" + path.substr(bucket.size()), 0, ReadFile(path));
  };
  EXPECT_EQ(Search({}).frames, Payloads(Footage(kTen, 200)));
  EXPECT_THAT(TakeFetched(), ElementsAre(Packets(0, 151)));
}

TEST_F(ArchiveTest, ASearchLosesNothingToTheEvictionsThatItCauses) {
  const auto expire_mirror = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(store->mirror)) {
      if (entry.is_regular_file()) store->expired.push_back(entry);
    }
  };
  WriteRecording(bucket, kTen, Footage(kTen, 1));
  Search({.type = 0});

  // The scan fetches the new recording, at the cost of the one that was there.
  WriteRecording(bucket, kTen + 1min, Footage(kTen + 1min, 1));
  expire_mirror();
  EXPECT_THAT(Search({.type = 0}).result,
              AllOf(HasSubstr("Start='0' End='0'"), HasSubstr("Start='60' End='60'")));

  // The first frame that is fetched costs the recording that waits for its turn.
  expire_mirror();
  EXPECT_EQ(Search({}).frames, At({0, 60}));
}

TEST_F(ArchiveTest, AHoleInTheMirrorIsNeverPlayed) {
  WriteRecording(bucket, kTen, Footage(kTen, 5));
  Search({.end = kTen + 1s});
  Search({.start = kTen + 4s});
  for (const auto outcome : {IResult::kFailed, IResult::kCompleted}) {
    store->range_outcome = outcome;
    EXPECT_EQ(Search({}).posts, "hrfeeeec");
  }
}

TEST_F(ArchiveTest, AServiceThatIsDownIsTriedOnceASearch) {
  WriteRecording(bucket, kTen, Footage(kTen, 1));
  store->dead = true;
  EXPECT_EQ(Search({.start = kTen - years{10}}).posts, "rc");
  EXPECT_EQ(store->outages, 1);
  store->dead = false;
  EXPECT_EQ(Search({}).frames, At({0}));
}

TEST_F(ArchiveTest, LocalDrivesComeFirstAndTheRequestChoosesTargets) {
  drives.archives.push_back(
      IScanner::Create({{kType, "1"}, {kFullyMountedPath, root / "tree"}}, {}));
  WriteRecording(drive, kTen, Footage(kTen, 1));
  WriteRecording(bucket, kTen + 1s, Footage(kTen + 1s, 1));
  WriteRecording(root / "tree/", kTen + 2s, Footage(kTen + 2s, 1));
  WriteRecording(root / "tree/", kTen + 1h, Footage(kTen + 1h, 1));

  const std::pair<std::string, Texts> cases[] = {
      {"", At({0, 3600})},
      {"<Local/><Local Search='0'/><Archive ID='1' Search='0'/>", At({0})},
      {"<Local Search='0'/>", At({1, 2, 3600})},
      {"<Local Search='0'/><Archive ID='0'/><Archive ID='0' Search='0'/>"
       "<Archive ID='0' Search='1'/>",
       At({2, 3600})},
  };
  for (const auto& [targets, frames] : cases) {
    Query query{.end = kTen + 2h};
    query.content += "<Targets>" + targets + "</Targets>";
    EXPECT_EQ(Search(query).frames, frames) << targets;
    EXPECT_EQ(TakeFetched().empty(), frames.size() != 3) << targets;
  }
}

}  // namespace
}  // namespace brask::tovak
