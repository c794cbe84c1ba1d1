#include "base/directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace brask::tovak {

std::optional<Directory::Entry> Directory::Next() {
  if (!handle_) return std::nullopt;
  errno = 0;  // The only sign that tells an error from the end.
  while (const dirent* entry = ::readdir(handle_.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return Entry{name, TypeOf(*entry)};
  }
  incomplete_ = errno != 0;
  return std::nullopt;
}

Directory::Type Directory::TypeOf(const dirent& entry) const {
  unsigned type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (::fstatat(Descriptor(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      type = IFTODT(status.st_mode);
    }
  }
  if (type == DT_REG) return Type::kFile;
  if (type == DT_DIR) return Type::kDirectory;
  return type == DT_LNK ? Type::kSymlink : Type::kOther;
}

}  // namespace brask::tovak
