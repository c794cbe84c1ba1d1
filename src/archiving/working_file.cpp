#include "archiving/working_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "base/text.h"

namespace qo::archiving {
namespace {

using brask::tovak::FileDescriptor;

constexpr std::string_view kPrefix = ".download-";

std::string NewName() {
  std::random_device random;
  return std::string(kPrefix) + brask::tovak::Format("%08x%08x", random(), random());
}

// The lock marks a working file as in use, and ends with its process.
bool IsLockedByAnother(const FileDescriptor& file) {
  return ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace

void ThrowFileError(const char* action, const std::string& path) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(),
                          std::string("cannot ") + action + ' ' + path);
}

WorkingFile::WorkingFile(const std::filesystem::path& target)
    : target_(target),
      path_(target.parent_path() / NewName()),
      file_(FileDescriptor::Open(path_, O_RDWR | O_CREAT | O_EXCL, 0666)) {
  Check(file_ && !IsLockedByAnother(file_), "create");
}

WorkingFile::~WorkingFile() { ::unlink(path_.c_str()); }

void WorkingFile::Write(std::uint64_t offset, std::string_view data) {
  Check(file_.WriteAt(offset, data.data(), data.size()), "write");
}

void WorkingFile::Clear() { Check(::ftruncate(file_.Get(), 0) == 0, "write"); }

void WorkingFile::ReplaceTarget() {
  Check(::fdatasync(file_.Get()) == 0, "write");
  Check(std::rename(path_.c_str(), target_.c_str()) == 0, "replace");
}

bool WorkingFile::CreateTarget() {
  Check(::fdatasync(file_.Get()) == 0, "write");
  // Some file systems offer only the first way, others only the second.
  const bool created =
      ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0 ||
      (errno != EEXIST && ::link(path_.c_str(), target_.c_str()) == 0);
  Check(created || errno == EEXIST, "create");
  return created;
}

bool WorkingFile::IsWorkingName(std::string_view name) { return name.starts_with(kPrefix); }

void WorkingFile::RemoveIfAbandoned(const std::string& path) {
  const auto file = FileDescriptor::Open(path, O_RDWR);
  if (file && !IsLockedByAnother(file)) ::unlink(path.c_str());
}

void WorkingFile::Check(bool succeeded, const char* action) const {
  if (!succeeded) ThrowFileError(action, target_);
}

}  // namespace qo::archiving
