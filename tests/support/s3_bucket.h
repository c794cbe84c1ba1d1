#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archiving/s3/settings.h"
#include "archiving/scanner.h"
#include "support/files.h"

namespace brask::tovak {

// The limits of a test's own scanners: none but those that a test sets itself, since a busy machine
// may take any time to answer, and a retry would take the reply that a script meant for the next
// request.
inline constexpr std::chrono::seconds kNever = std::chrono::hours{1};
inline constexpr qo::archiving::s3::Patience kTestPatience{.connect = kNever,
                                                           .stall = kNever,
                                                           .slow_stall = kNever,
                                                           .back_off = std::chrono::milliseconds{1},
                                                           .clean_up = kNever};

// The S3 service that scripts/test, scripts/bench and scripts/with-s3 start.
struct S3Service {
  static constexpr const char* kMissing =
      "needs the S3 service: use scripts/test or scripts/with-s3";
  static bool IsRunning();

  // Makes this process trust the service's certificate. Call while no other thread runs.
  S3Service();

  // `bucket` as the host would name it, at the service's port or at another.
  std::string Address(const std::string& bucket, int other_port = 0) const;
  qo::archiving::PropertyMap Properties(const std::string& bucket, const std::string& mirror,
                                        int other_port = 0) const;

  // The host's configuration of one archive, and the status that lets searches use it.
  std::string ArchiveXml(const std::string& address, const std::string& mirror,
                         const std::string& archive_password) const;
  static constexpr const char* kUsableXml =
      R"(<Qarv><Archives ID="3735552"><Archive ID="1" Status="0"/></Archives></Qarv>)";

  const int port;
  const std::string user;
  const std::string password;
  const std::string certificate;
  const std::string key;
};

// A new bucket, which goes with the service. Failures throw.
class S3Bucket {
 public:
  explicit S3Bucket(const S3Service& service);

  const std::string& Name() const { return name_; }

  // From keys to contents.
  void Put(const std::map<std::string, std::string>& objects);
  // Stores each file under its path below `root`.
  void PutTree(const std::filesystem::path& root);

 private:
  void Store(const std::map<std::string, std::filesystem::path>& files);

  const std::string name_;
  const TempDir scratch_;
  const std::shared_ptr<qo::archiving::IScanner> scanner_;
};

}  // namespace brask::tovak
