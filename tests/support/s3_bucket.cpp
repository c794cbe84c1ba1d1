/*
 * Connects tests to an S3 service that environment variables describe, and fills buckets there.
 * S3Service turns the variables into scanner properties or the host's XML. S3Bucket creates its
 * bucket through a scanner of its own. Put and PutTree both reduce their input to a map from keys
 * to files, which Store uploads.
 */
#include "support/s3_bucket.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "archiving/aws_scanner.h"
#include "base/text.h"

namespace brask::tovak {
namespace {

using namespace qo::archiving;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(S3Service::kMissing);
  return value;
}

}  // namespace

// Looks at the port alone and does not throw, so it can be asked before constructing an S3Service,
// which needs all five variables.
bool S3Service::IsRunning() { return std::getenv("TOVAK_S3_PORT") != nullptr; }

S3Service::S3Service()
    : port(std::stoi(Variable("TOVAK_S3_PORT"))),
      user(Variable("TOVAK_S3_USER")),
      password(Variable("TOVAK_S3_PASSWORD")),
      certificate(Variable("TOVAK_S3_CERTIFICATE")),
      key(Variable("TOVAK_S3_KEY")) {
  ::setenv("AWS_CA_BUNDLE", certificate.c_str(), 1);
}

// An `other_port` of 0 means the service's own port. The bucket goes into the path, not the host
// name.
std::string S3Service::Address(const std::string& bucket, int other_port) const {
  return "https://wasabisys.com.localhost:" + std::to_string(other_port != 0 ? other_port : port) +
         '/' + bucket;
}

PropertyMap S3Service::Properties(const std::string& bucket, const std::string& mirror,
                                  int other_port) const {
  return {{kType, "7"},
          {kFullName, Address(bucket, other_port)},
          {kFullyMountedPath, mirror},
          {kUserName, user},
          {kPassword, password}};
}

// The password is a parameter, while the user is the service's, so a test can configure a password
// that does not match.
std::string S3Service::ArchiveXml(const std::string& address, const std::string& mirror,
                                  const std::string& archive_password) const {
  return Format(R"(<Qarv><Archives ID="3735552"><Archive ID="1" Enabled="1" Type="7" Address="%s" )"
                R"(MountPoint="%s" Username="%s" Password="%s"/></Archives></Qarv>)",
                address.c_str(), mirror.c_str(), user.c_str(), archive_password.c_str());
}

// The random number keeps apart the buckets of tests that share a service. `scanner_` is built
// from `name_`, which must stay declared before it.
S3Bucket::S3Bucket(const S3Service& service)
    : name_("bucket-" + std::to_string(std::random_device()())),
      scanner_(std::make_shared<AwsScanner>(service.Properties(name_, "/bucket"), ScannerCallback(),
                                            SystemClock(), kTestPatience)) {
  std::string error;
  if (!scanner_->CreateDirectories("/bucket", error, false)) throw std::runtime_error(error);
}

void S3Bucket::Put(const std::map<std::string, std::string>& objects) {
  std::map<std::string, std::filesystem::path> files;
  for (const auto& [key, content] : objects) {
    // The scratch files are named "0", "1" and so on, since the map grows by one with each key.
    // The next Put can reuse these names because Store returns only after its uploads have
    // completed.
    const std::string path = scratch_ / std::to_string(files.size());
    WriteFile(path, content);
    files[key] = path;
  }
  Store(files);
}

void S3Bucket::PutTree(const std::filesystem::path& root) {
  std::map<std::string, std::filesystem::path> files;
  for (const std::string& key : FilesBelow(root)) files[key] = root / key;
  Store(files);
}

void S3Bucket::Store(const std::map<std::string, std::filesystem::path>& files) {
  constexpr std::size_t kBatch = 200;  // Each upload holds a descriptor.
  // Goes batch by batch: 450 files are uploaded as 200, 200 and 50. `uploads` belongs to one
  // round, so its results are let go before the next starts.
  for (auto file = files.begin(); file != files.end();) {
    std::vector<std::shared_ptr<IResult>> uploads;
    for (; file != files.end() && uploads.size() < kBatch; ++file) {
      uploads.push_back(scanner_->Upload(file->second, file->first, {}));
    }
    for (const auto& upload : uploads) {
      if (!upload) throw std::runtime_error("an upload did not start");
      upload->WaitUntilFinished();
      std::string error;
      upload->GetLastError(error);
      if (upload->GetStatus() != IResult::kCompleted) throw std::runtime_error(error);
    }
  }
}

}  // namespace brask::tovak
