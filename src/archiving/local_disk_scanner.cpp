/*
 * Carries out directory and file operations on a mounted file system, with std::filesystem and
 * stat. Where a method runs its work through Attempt, an exception becomes a false return and a
 * message in `err`. The cache finds its files at the start with GetYears and QueryDirectory, and
 * uses GetFileSize and RemoveFile afterwards. QueryDirectory goes on past a file it cannot
 * examine, so true from it can come with a message.
 */
#include "archiving/local_disk_scanner.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/text.h"
#include "host/log.h"

namespace qo::archiving {
namespace {

using namespace brask::tovak;
namespace fs = std::filesystem;

constexpr auto kDirectoryMode = static_cast<fs::perms>(0775);

// Runs `work`. What it throws becomes `failure` in `err`, with the cause when that is known.
template <class Work>
bool Attempt(const std::string& failure, std::string& err, Work work) {
  try {
    work();
    return true;
  } catch (const fs::filesystem_error& error) {
    err = failure + " (" + error.what() + ")";
  } catch (...) {
    err = failure;
  }
  return false;
}

// Follows links. Nothing for a broken link and for whatever is no regular file.
std::optional<SDirEntry> DescribeFile(const fs::path& path, bool with_time) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // The entry may have vanished since it was listed. Other failures, such as denied access, go
    // up as exceptions so that DescribeOrSkip can report them.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw fs::filesystem_error("status", path, {errno, std::generic_category()});
  }
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  // Sorted by name, because a std::set drops entries that compare equal. Sorted by time, files of
  // the same second would be lost, and without times all but one.
  return SDirEntry{.path = path,
                   .name = path.filename(),
                   .size = static_cast<std::uint64_t>(status.st_size),
                   .byName = true,
                   .mtime = with_time ? status.st_mtime : 0};
}

std::optional<SDirEntry> DescribeOrSkip(const fs::path& path, bool with_time, std::string& err) {
  try {
    return DescribeFile(path, with_time);
  } catch (const fs::filesystem_error& error) {
    err += "disk error querying file " + path.string() + " (" + error.what() + "). Skipping file.";
    return std::nullopt;
  }
}

}  // namespace

std::shared_ptr<IScanner> MakeLocalDiskScanner(const PropertyMap& properties,
                                               const ScannerCallback& callback) {
  return std::make_shared<CLocalDiskScanner>(properties, callback);
}

bool CLocalDiskScanner::GetYears(const Path& base, std::set<int>& years, std::string& err) {
  bool exists = false;
  const bool listed = Attempt("disk error querying year directories in " + base.string(), err, [&] {
    exists = fs::is_directory(base);
    if (!exists) return;
    for (const auto& entry : fs::directory_iterator(base)) {
      const auto year = LeadingNumber(entry.path().filename().c_str());
      if (year && IsYear(*year) && entry.is_directory()) years.insert(static_cast<int>(*year));
    }
  });
  // A missing base throws nothing in the lambda but is still a failure for the caller. `years` is
  // added to, not cleared.
  if (listed && !exists) err = "missing base path or not directory (" + base.string() + ")";
  return listed && exists;
}

bool CLocalDiskScanner::QueryDirectory(const Path& dir, int& count, std::uint64_t& total_bytes,
                                       std::set<SDirEntry>* files, bool with_times,
                                       std::string& err) {
  err.clear();
  count = -1;
  total_bytes = 0;
  std::string failure;
  // Attempt overwrites its message, so it gets a string of its own and the notes on skipped files
  // in `err` survive. A `dir` that is no directory returns true with `count` at -1; an empty one
  // gives 0.
  const bool listed = Attempt("disk error querying hour directory " + dir.string(), failure, [&] {
    if (!fs::is_directory(dir)) return;
    count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const auto file = DescribeOrSkip(entry.path(), with_times, err);
      if (!file) continue;
      if (files != nullptr) files->insert(*file);
      ++count;
      total_bytes += file->size;
    }
  });
  err += failure;
  return listed;
}

bool CLocalDiskScanner::DownloadDirectory(const Path&, const Path&, int&, std::uint64_t&,
                                          const std::set<SDirEntry>&, std::string& err) {
  err = "NOT IMPLEMENTED";
  return false;
}

bool CLocalDiskScanner::TestDirectory(const Path& path) {
  try {
    // A missing path gives false without a log line; a check that itself fails is logged.
    return fs::is_directory(path);
  } catch (const fs::filesystem_error& error) {
    Log(LogLevel::kInfo, "Test for path existence failed for path: (%s). Error: %s", path.c_str(),
        error.what());
  } catch (...) {
    Log(LogLevel::kInfo, "Test for path existence failed for path: (%s). Unknown error",
        path.c_str());
  }
  return false;
}

bool CLocalDiskScanner::TestFile(const Path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

bool CLocalDiskScanner::CreateDirectories(const Path& path, std::string& err,
                                          bool skip_permissions) {
  if (path.empty()) return false;
  std::error_code error;
  if (fs::exists(path, error)) return true;
  // The parent of the root is the root itself, so without this test the recursion might not end.
  if (!path.has_relative_path()) return false;
  // Climbs to the first directory that exists, then creates on the way back: for /a/b/c with only
  // /a present, b is made and then c.
  if (!CreateDirectories(path.parent_path(), err, skip_permissions)) return false;

  if (fs::create_directory(path, error)) {
    // The mode is set in a second step because the umask narrows what creation gives: under 022 a
    // new directory gets 0755, not 0775.
    return skip_permissions || SetPermissions(path, kDirectoryMode, err);
  }
  // Without an error, somebody else has just created it.
  if (error) err = "error creating " + path.string() + " (" + error.message() + ")";
  return !error;
}

bool CLocalDiskScanner::SetPermissions(const Path& path, fs::perms mode, std::string& err) {
  std::error_code error;
  fs::permissions(path, mode, error);
  if (!error) return true;
  err = Format("error changing perms on  %s to %o (%s)", path.c_str(), static_cast<unsigned>(mode),
               error.message().c_str());
  return false;
}

bool CLocalDiskScanner::DeleteDirectory(const Path& path, std::string& err, bool recursive) {
  // Without `recursive` a directory must be empty to be deleted. A path that does not exist counts
  // as deleted either way.
  return Attempt("disk error deleting " + path.string(), err,
                 [&] { recursive ? fs::remove_all(path) : fs::remove(path); });
}

bool CLocalDiskScanner::GetDiskSpace(const Path& path, fs::space_info& out, std::string& err) {
  // Zero in all three figures counts as a failure too, and then `err` is not set.
  return Attempt("error querying disk space with " + path.string(), err,
                 [&] { out = fs::space(path); }) &&
         (out.capacity != 0 || out.free != 0 || out.available != 0);
}

bool CLocalDiskScanner::RenameFile(const Path& old_path, const Path& new_path, std::string& err) {
  // An existing file at `new_path` is replaced; a move to another file system fails.
  return Attempt("error renaming " + old_path.string(), err,
                 [&] { fs::rename(old_path, new_path); });
}

// On failure `size` keeps its value, which SizeOnDisk in the cache relies on for its 0.
bool CLocalDiskScanner::GetFileSize(const Path& path, std::uint64_t& size, std::string& err) {
  return Attempt("error getting size of " + path.string(), err,
                 [&] { size = fs::file_size(path); });
}

bool CLocalDiskScanner::RemoveFile(const Path& path, std::string& err) {
  return Attempt("error removing file " + path.string(), err, [&] { fs::remove(path); });
}

}  // namespace qo::archiving
