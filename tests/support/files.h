#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brask::tovak {

// A new directory under the system's temporary one, removed with all it holds.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A TempDir that is the working directory while it lives.
class TempWorkingDir : public TempDir {
 public:
  TempWorkingDir() { std::filesystem::current_path(Path()); }
  ~TempWorkingDir() { std::filesystem::current_path(earlier_); }

 private:
  std::filesystem::path earlier_ = std::filesystem::current_path();
};

// While it lasts, no file of the process grows beyond `bytes`: a write past that falls short or
// fails, and SIGXFSZ, which would stop the process, stays ignored afterwards too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  rlimit usual_{};
};

// Empty when the file cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Creates the directories on the way.
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The files below `root` whose names end in `suffix`, relative to it and sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& root,
                                    std::string_view suffix = "");

}  // namespace brask::tovak
