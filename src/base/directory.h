#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brask::tovak {

// Lists one directory at the speed of readdir: no allocation and, on file systems that report an
// entry's type, no stat.
class Directory {
 public:
  enum class Type { kFile, kDirectory, kSymlink, kOther };

  struct Entry {
    std::string_view name;  // Zero-terminated; valid until the next call of Next.
    Type type;
  };

  explicit Directory(const std::string& path) : handle_(::opendir(path.c_str())) {}

  // False when the directory could not be opened; it then lists as empty.
  explicit operator bool() const { return handle_ != nullptr; }

  // The next entry other than "." and "..".
  [[nodiscard]] std::optional<Entry> Next();

  // True when the listing ended in an error, as one on a network share may: it can have left
  // entries out, so its silence says nothing of what the directory holds.
  [[nodiscard]] bool Incomplete() const { return incomplete_; }

  // For fstatat and its kin. The directory must be open.
  [[nodiscard]] int Descriptor() const { return ::dirfd(handle_.get()); }

 private:
  struct Closer {
    void operator()(DIR* handle) const { ::closedir(handle); }
  };

  Type TypeOf(const dirent& entry) const;

  std::unique_ptr<DIR, Closer> handle_;
  bool incomplete_ = false;
};

}  // namespace brask::tovak
