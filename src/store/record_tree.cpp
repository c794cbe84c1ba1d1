#include "store/record_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace brask::tovak {

std::string HourDirectory(WallSeconds time) { return FormatLocal(time, "%Y/%m/%d/%H/"); }

std::string MakeHourPath(WallSeconds time) { return FormatLocal(time, "%Y/%m/%d/%H/%M%S-"); }

bool CreateDirectories(const std::string& path) {
  constexpr mode_t kMode = 0755;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return true;

  const std::string parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && parent != path && !CreateDirectories(parent)) return false;
  if (::mkdir(path.c_str(), kMode) != 0) return errno == EEXIST;
  ::chmod(path.c_str(), kMode);  // Some file systems have no modes; the directory still serves.
  return true;
}

}  // namespace brask::tovak
