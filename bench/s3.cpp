// The first search of an hour in an object store: new connections and an empty mirror.

#include <cstdlib>

#include "base/text.h"
#include "bench/suites.h"
#include "support/recordings.h"
#include "support/s3_bucket.h"
#include "tools/host/camera.h"
#include "tools/host/host.h"

namespace brask::tovak::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using standin::Camera;

constexpr WallSeconds kHour = sys_days{2025y / June / 15} + 10h;
constexpr std::uint32_t kCameras = 20;
constexpr int kRecordingsPerCamera = 10;
// A data file and an index for each of the 200 recordings, so 400.
constexpr std::size_t kFiles = 2 * kCameras * kRecordingsPerCamera;

// Each has the index of five minutes at 15 frames a second.
std::vector<Camera> RecordHour(const std::string& tree) {
  std::vector<Camera> cameras;
  for (std::uint32_t device = 0; device < kCameras; ++device) {
    cameras.push_back({.device = device});
    for (int n = 0; n < kRecordingsPerCamera; ++n) {
      const WallSeconds opened = kHour + n * kRecordingSpan;
      WriteRecording(tree, opened, Footage(opened, 300, std::vector<std::uint16_t>(15, 0)),
                     StreamId::ForEncoder({0, Camera::kSystem, device}, 0));
    }
  }
  return cameras;
}

// Both trials end here, so both must leave the same number of files. The mirror is removed after
// the clock has stopped, which makes the next trial start from an empty one.
Seconds TimeFilling(const std::string& mirror, const std::function<void()>& fill) {
  const Seconds time = Time(fill);
  Require(FilesBelow(mirror).size() == kFiles, "every index and every header");
  fs::remove_all(mirror);
  return time;
}

// One transfer for each file: the whole of an index, and the header of a data file.
std::string CurlConfiguration(const S3Service& service, const std::string& address,
                              const std::vector<std::string>& keys, const std::string& mirror) {
  std::string text;
  for (const std::string& key : keys) {
    // In a curl configuration "next" starts a transfer with options of its own, so the loop
    // repeats every option for each key.
    if (!text.empty()) text += "next\n";
    // The mirror path and the key are simply joined, so the path must end in a slash. "fail" turns
    // an HTTP error into a failed transfer instead of a saved error page.
    text += "url " + address + '/' + key + "\noutput " + mirror + key + "\ncreate-dirs\nfail\n";
    text += "noproxy *\ncacert " + service.certificate + "\naws-sigv4 aws:amz:us-east-1:s3\n";
    text += "user " + service.user + ':' + service.password + '\n';
    text += "header x-amz-content-sha256:UNSIGNED-PAYLOAD\n";
    // An HTTP range includes its last byte, hence the minus one: the transfer takes exactly the
    // bytes before kPsDataStart.
    if (key.ends_with(kDataExtension)) text += Format("range 0-%d\n", int{kPsDataStart} - 1);
  }
  return text;
}

}  // namespace

std::vector<Result> S3(const fs::path& scratch) {
  const std::string tree = scratch / "tree/";
  const std::string mirror = scratch / "mirror/";
  const auto cameras = RecordHour(tree);
  const S3Service service;
  S3Bucket bucket(service);
  bucket.PutTree(tree);
  const std::string address = service.Address(bucket.Name());
  // A relative name, here and in the curl command below: both rely on the scratch directory being
  // the working directory.
  WriteFile("curl.conf", CurlConfiguration(service, address, FilesBelow(tree), mirror));
  ::setenv("QARV_MNT_PATH", (scratch / "drives/0/").c_str(), 1);

  const Trial search = [&] {
    // A new host for each trial, so that no connection or state from an earlier search helps this
    // one. Its set-up happens before the clock starts.
    standin::Host host({});
    host.Open();
    host.Configure(service.ArchiveXml(address, mirror, service.password));
    host.SendStatus(S3Service::kUsableXml);
    host.Sync();
    const std::string request = SearchXml(standin::SearchType::kSummary, cameras,
                                          EpochSeconds(kHour), EpochSeconds(kHour + 55min));
    return TimeFilling(mirror, [&] { Require(host.Search(request).completed, "a completion"); });
  };
  const Trial curl = [&] {
    return TimeFilling(mirror, [] {
      // --disable must come first, as only there does it keep curl from reading the user's own
      // configuration. The time includes starting the shell and curl.
      Require(std::system("curl --disable --no-progress-meter --parallel --config curl.conf") == 0,
              "curl to succeed");
    });
  };
  return {TimeAtMost(1.5, "cold S3 scan of 200 recordings against curl --parallel", search, curl)};
}

}  // namespace brask::tovak::bench
