#pragma once

#include <atomic>
#include <optional>

#include "archiving/cache.h"
#include "archiving/s3/client.h"
#include "archiving/scanner.h"
#include "archiving/transfer.h"
#include "archiving/working_uploads.h"

namespace qo::archiving {

// A bucket of an S3 service. Callers name its objects by their paths in the local mirror, and a
// directory is a prefix of keys. Queries wait for the service, for a bounded time.
class AwsScanner final : public IScanner {
 public:
  // Sends nothing yet. Logs and throws std::invalid_argument for properties that cannot be used.
  AwsScanner(const PropertyMap& properties, const ScannerCallback& callback,
             const brask::tovak::Clock& clock = brask::tovak::SystemClock(),
             s3::Patience patience = {});

  // aws_queries.cpp
  bool GetYears(const Path& base, std::set<int>& years, std::string& err) override;
  bool QueryDirectory(const Path& dir, int& count, std::uint64_t& total_bytes,
                      std::set<SDirEntry>* files, bool with_times, std::string& err) override;
  bool TestDirectory(const Path& path) override;
  bool TestFile(const Path& path) override;
  bool GetDiskSpace(const Path& path, std::filesystem::space_info& out, std::string& err) override;
  bool GetFileSize(const Path& path, std::uint64_t& size, std::string& err) override;

  // aws_changes.cpp
  bool CreateDirectories(const Path& path, std::string& err, bool skip_permissions) override;
  bool SetPermissions(const Path& path, std::filesystem::perms mode, std::string& err) override;
  bool DeleteDirectory(const Path& path, std::string& err, bool recursive) override;
  bool RenameFile(const Path& old_path, const Path& new_path, std::string& err) override;
  bool RemoveFile(const Path& path, std::string& err) override;

  // aws_transfers.cpp
  bool DownloadDirectory(const Path& remote_dir, const Path& local_dir, int& count,
                         std::uint64_t& total_bytes, const std::set<SDirEntry>& files,
                         std::string& err) override;
  std::shared_ptr<IResult> Upload(const Path& local, const Path& remote,
                                  const PropertyMap& metadata) override;
  std::shared_ptr<IResult> Download(const Path& remote, const Path& local, std::uint64_t offset,
                                    std::uint64_t size) override;
  std::shared_ptr<IResult> RetryUpload(const std::shared_ptr<IResult>& earlier) override;
  std::shared_ptr<IResult> RetryDownload(const std::shared_ptr<IResult>& earlier) override;

  bool GetBasePath(std::string& out) const override;
  bool GetFullName(std::string& out) const override;
  bool IsInBasePath(const Path& path) const override;
  bool IsSameTarget(const PropertyMap& other) const override;
  void StopRequests() override;
  std::uint64_t CountOutages() const override;

  // The part of `path` below the mirror; the mirror itself has the empty key, which stands for the
  // bucket. A path outside the mirror is taken to be a key already.
  [[nodiscard]] std::string GetKey(const Path& path) const;
  [[nodiscard]] std::string GetEndpoint() const { return settings_.address.endpoint; }
  [[nodiscard]] std::string GetBucket() const { return settings_.address.bucket; }

 private:
  [[nodiscard]] s3::Settings ReadSettings(s3::Patience patience) const;
  [[nodiscard]] const char* Name() const { return GetProperties().at(kFullName).c_str(); }
  [[nodiscard]] std::string BasePath() const;
  [[nodiscard]] bool SuppressesWorkingFiles() const;

  // Whether an exception that is no failure of the service is described in `err`.
  enum class LocalText { kDescribed, kKept };

  // Runs `work`. What it throws is logged as a failure of `operation` and described in `err`.
  bool Guard(const char* operation, std::string& err, const std::function<void()>& work,
             LocalText local = LocalText::kDescribed) const;

  [[nodiscard]] std::optional<s3::Object> FindObject(const std::string& key,
                                                     const std::string& prefix) const;
  [[nodiscard]] bool HasPrefix(const std::string& key) const;
  void RemoveObject(const std::string& key) const;
  void RemoveTree(const std::string& prefix) const;

  [[nodiscard]] std::string NewTransferId();
  // Runs the transfer that `make` answers; null when either of the two throws.
  std::shared_ptr<IResult> Launch(const char* operation,
                                  const std::function<std::shared_ptr<Transfer>()>& make);
  void FetchAndWait(const std::string& key, const Path& local);

  const brask::tovak::Clock& clock_;
  const s3::Settings settings_;
  const std::shared_ptr<ICache> cache_;  // null without kCacheEnable
  WorkingUploads working_uploads_;
  std::atomic<std::uint64_t> transfer_count_ = 0;
  // Last, so that its thread has ended before anything else goes.
  const s3::Client client_;
};

[[nodiscard]] std::shared_ptr<IScanner> MakeAwsScanner(
    const PropertyMap& properties, const ScannerCallback& callback,
    const brask::tovak::Clock& clock = brask::tovak::SystemClock());

}  // namespace qo::archiving
