#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"

namespace qo::archiving {

// The hidden file in which a download gathers, beside the file that it is meant for. It is removed
// with this object, unless it has become that file. Failures throw std::system_error.
class WorkingFile {
 public:
  explicit WorkingFile(const std::filesystem::path& target);
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  ~WorkingFile();

  [[nodiscard]] const brask::tovak::FileDescriptor& File() const { return file_; }
  void Write(std::uint64_t offset, std::string_view data);
  void Clear();

  // Each gives it the target's name once all of it is on the disk, so that not even a power cut
  // leaves a part of it under that name. The second answers false when the target exists.
  void ReplaceTarget();
  [[nodiscard]] bool CreateTarget();

  [[nodiscard]] static bool IsWorkingName(std::string_view name);
  // Removes what a crash has left behind, but no working file that is in use.
  static void RemoveIfAbandoned(const std::string& path);

 private:
  void Check(bool succeeded, const char* action) const;

  const std::string target_;
  const std::string path_;
  const brask::tovak::FileDescriptor file_;
};

// Throws the std::system_error of errno, as "cannot ACTION PATH: cause".
[[noreturn]] void ThrowFileError(const char* action, const std::string& path);

}  // namespace qo::archiving
