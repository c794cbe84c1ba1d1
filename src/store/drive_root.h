#pragma once

// The root directory of a record drive. When the file system mounted there goes, the root stays
// behind as a directory of the disk beneath: what were written there would fill that disk, and lie
// hidden once the drive comes back.

#include <string>
#include <string_view>

namespace brask::tovak {

// Whether a file system other than its parent directory's is mounted at `directory`. False when
// the directory cannot be opened.
[[nodiscard]] bool IsMountPoint(const std::string& directory);

// Creates `relative` and its missing parents below the existing directory `root`, each with mode
// 0755 whatever the umask; `root` itself is never created. With `mount_point`, nothing is created
// unless a file system is mounted at `root`: the test and the creation go through one descriptor,
// so a mount that goes in between takes the new directories with it. True when the directory
// exists afterwards; errno tells why not, ENODEV when nothing is mounted.
bool CreateDirectoriesBelow(const std::string& root, std::string_view relative, bool mount_point);

}  // namespace brask::tovak
