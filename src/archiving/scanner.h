#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archiving/dir_entry.h"
#include "archiving/properties.h"
#include "archiving/result.h"
#include "base/clock.h"

namespace qo::archiving {

class IScanner;

// Hears of a scanner's transfers, on its transfer thread. The map says under kResult what happened.
using ScannerCallback =
    std::function<void(const IScanner*, const std::shared_ptr<const IResult>&, const PropertyMap&)>;

// An archive target: a directory tree or an object store. Safe on any thread.
//
// An operation that fails answers false and leaves a text for people in `err`. Destroying a scanner
// ends its transfers without waiting for the network, except for a moment to abort at the service
// an upload that it cut. It may log: hold no lock when the last pointer to one may go.
class IScanner : public std::enable_shared_from_this<IScanner> {
 public:
  using Path = std::filesystem::path;

  // Builds the scanner that kType names. Throws a `const char*` for a type that is absent or
  // unknown, and a std::exception for other properties that cannot be used.
  [[nodiscard]] static std::shared_ptr<IScanner> Create(
      const PropertyMap& properties, const ScannerCallback& callback,
      const brask::tovak::Clock& clock = brask::tovak::SystemClock());

  IScanner(const IScanner&) = delete;
  IScanner& operator=(const IScanner&) = delete;
  virtual ~IScanner() = default;

  // Adds the years from 1970 to 2100 that have a directory under `base`.
  virtual bool GetYears(const Path& base, std::set<int>& years, std::string& err) = 0;
  // Counts the files of `dir` (-1: there is no such directory) and adds them to `files`, if given.
  virtual bool QueryDirectory(const Path& dir, int& count, std::uint64_t& total_bytes,
                              std::set<SDirEntry>* files, bool with_times, std::string& err) = 0;
  virtual bool DownloadDirectory(const Path& remote_dir, const Path& local_dir, int& count,
                                 std::uint64_t& total_bytes, const std::set<SDirEntry>& files,
                                 std::string& err) = 0;
  // Both answer false on any failure.
  virtual bool TestDirectory(const Path& path) = 0;
  virtual bool TestFile(const Path& path) = 0;

  // New directories get mode 0775, unless `skip_permissions` leaves that to the umask.
  virtual bool CreateDirectories(const Path& path, std::string& err, bool skip_permissions) = 0;
  virtual bool SetPermissions(const Path& path, std::filesystem::perms mode, std::string& err) = 0;
  virtual bool DeleteDirectory(const Path& path, std::string& err, bool recursive) = 0;
  virtual bool GetDiskSpace(const Path& path, std::filesystem::space_info& out,
                            std::string& err) = 0;
  virtual bool RenameFile(const Path& old_path, const Path& new_path, std::string& err) = 0;
  virtual bool GetFileSize(const Path& path, std::uint64_t& size, std::string& err) = 0;
  // A file that does not exist counts as removed.
  virtual bool RemoveFile(const Path& path, std::string& err) = 0;

  // Each answers false when the target has none.
  virtual bool GetBasePath(std::string& out) const = 0;
  virtual bool GetFullName(std::string& out) const = 0;

  // Each starts a transfer, or answers null when it cannot.
  virtual std::shared_ptr<IResult> Upload(const Path& local, const Path& remote,
                                          const PropertyMap& metadata) = 0;
  // Offset and size 0 fetch the whole object; a range goes to the same offset of the local file.
  virtual std::shared_ptr<IResult> Download(const Path& remote, const Path& local,
                                            std::uint64_t offset, std::uint64_t size) = 0;
  virtual std::shared_ptr<IResult> RetryUpload(const std::shared_ptr<IResult>& earlier) = 0;
  virtual std::shared_ptr<IResult> RetryDownload(const std::shared_ptr<IResult>& earlier) = 0;

  // Whether the file lies in this target's local mirror.
  [[nodiscard]] virtual bool IsInBasePath(const Path& path) const = 0;
  [[nodiscard]] virtual bool IsSameTarget(const PropertyMap& other) const = 0;

  // For Close: whatever waits for a remote service fails now, and so does every later request.
  // Returns at once and never logs.
  virtual void StopRequests() {}

  // How often the remote service could not be reached, retries included. A search leaves a target
  // alone once this has grown, so that it sits out one time-out rather than one for every hour.
  [[nodiscard]] virtual std::uint64_t CountOutages() const { return 0; }

  // `path` with a '/' for every backslash.
  [[nodiscard]] static std::string ConvertPath(std::string path);

  [[nodiscard]] const PropertyMap& GetProperties() const { return properties_; }

  // Logs the first of `keys` that is absent.
  [[nodiscard]] bool CheckRequiredProperties(const std::vector<std::string>& keys) const;

 protected:
  IScanner(PropertyMap properties, ScannerCallback callback);

  [[nodiscard]] const ScannerCallback& GetCallback() const { return callback_; }
  [[nodiscard]] static bool IsYear(std::int64_t number) { return number >= 1970 && number <= 2100; }

 private:
  const PropertyMap properties_;
  const ScannerCallback callback_;
};

}  // namespace qo::archiving
