/*
 * Declares the scanner that works directly on mounted directories, and the function that hands it
 * out as an IScanner. Its file operations return a bool and take `err` for the reason of a
 * failure, while its transfer calls answer at once with a null result. The cache and the AWS
 * downloads also create it as a temporary, just to reach those file operations.
 */
#pragma once

#include "archiving/scanner.h"

namespace qo::archiving {

// A directory tree on a local or mounted file system. Its recordings are read in place, so it has
// no mirror and no transfers. It has no state either.
class CLocalDiskScanner : public IScanner {
 public:
  // The defaults allow a temporary without any configuration, as in
  // CLocalDiskScanner().RemoveFile(path, err).
  explicit CLocalDiskScanner(const PropertyMap& properties = {},
                             const ScannerCallback& callback = {})
      : IScanner(properties, callback) {}

  bool GetYears(const Path& base, std::set<int>& years, std::string& err) override;
  // `files` may be null when only the count and the total size are wanted.
  bool QueryDirectory(const Path& dir, int& count, std::uint64_t& total_bytes,
                      std::set<SDirEntry>* files, bool with_times, std::string& err) override;
  bool DownloadDirectory(const Path& remote_dir, const Path& local_dir, int& count,
                         std::uint64_t& total_bytes, const std::set<SDirEntry>& files,
                         std::string& err) override;
  bool TestDirectory(const Path& path) override;
  bool TestFile(const Path& path) override;

  bool CreateDirectories(const Path& path, std::string& err, bool skip_permissions) override;
  bool SetPermissions(const Path& path, std::filesystem::perms mode, std::string& err) override;
  bool DeleteDirectory(const Path& path, std::string& err, bool recursive) override;
  bool GetDiskSpace(const Path& path, std::filesystem::space_info& out, std::string& err) override;
  bool RenameFile(const Path& old_path, const Path& new_path, std::string& err) override;
  bool GetFileSize(const Path& path, std::uint64_t& size, std::string& err) override;
  bool RemoveFile(const Path& path, std::string& err) override;

  // The string is left as it was, so a caller must look at the return value before using it.
  bool GetBasePath(std::string&) const override { return false; }
  bool GetFullName(std::string&) const override { return false; }
  bool IsInBasePath(const Path&) const override { return false; }
  bool IsSameTarget(const PropertyMap&) const override { return true; }

  // AwsScanner also returns null, for a transfer that could not be started, so callers have to
  // check for it with either scanner.
  std::shared_ptr<IResult> Upload(const Path&, const Path&, const PropertyMap&) override {
    return nullptr;
  }
  std::shared_ptr<IResult> Download(const Path&, const Path&, std::uint64_t,
                                    std::uint64_t) override {
    return nullptr;
  }
  std::shared_ptr<IResult> RetryUpload(const std::shared_ptr<IResult>&) override { return nullptr; }
  std::shared_ptr<IResult> RetryDownload(const std::shared_ptr<IResult>&) override {
    return nullptr;
  }
};

[[nodiscard]] std::shared_ptr<IScanner> MakeLocalDiskScanner(const PropertyMap& properties,
                                                             const ScannerCallback& callback);

}  // namespace qo::archiving
