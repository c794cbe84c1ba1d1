/*
 * Gives tests temporary directories, a limit on file sizes, and simple reading, writing and
 * listing of files. The classes undo their changes in their destructors.
 */
#include "support/files.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace brask::tovak {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &usual_);
  // Lowers only the soft limit: without privileges, a lowered hard limit could not be raised again
  // by the destructor.
  const rlimit tight{bytes, usual_.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &tight);
}

FileSizeLimit::~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &usual_); }

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string name = fs::temp_directory_path() / "tovak-test.XXXXXX";
  // Replaces the six X's in the buffer of `name`, which then holds the real path.
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create " + name);
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> FilesBelow(const fs::path& root, std::string_view suffix) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::directory_iterator entry(root, error), end; entry != end; entry.increment(error)) {
    const fs::path name = entry->path().filename();
    if (entry->is_directory(error)) {
      // Names from the recursion are relative to the subdirectory, so its name goes in front: "b"
      // in "a" becomes "a/b".
      for (const auto& file : FilesBelow(entry->path(), suffix)) files.push_back(name / file);
    } else if (name.native().ends_with(suffix)) {
      files.push_back(name);
    }
  }
  // Directories are listed in no particular order.
  std::ranges::sort(files);
  return files;
}

}  // namespace brask::tovak
