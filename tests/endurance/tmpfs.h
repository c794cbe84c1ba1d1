#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brask::tovak {

// A real file system in memory, and the faults that befall drives. Only the thread that makes it,
// and those that it starts afterwards, see the mount. Throws std::system_error on any failure.
class Tmpfs {
 public:
  // Creates the directory `path`, which ends in '/'. Memory is taken only for what is written.
  Tmpfs(std::string path, std::uint64_t bytes);
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  ~Tmpfs();

  const std::string& Path() const { return path_; }
  std::uint64_t UsedBytes() const;
  void Resize(std::uint64_t bytes);

  // Another program takes all that is free, to the last block.
  void Fill();
  // Writes to open files fail from now on, as they do after a disk error.
  void FailOpenFiles();
  void TurnReadOnly();
  // Unmounts the drive and leaves its directory behind, empty, on the file system beneath. Files
  // that are open stay usable.
  void Detach();
  // Detaches the drive and removes its directory.
  void Unplug();
  // Undoes all of these. What was stored is still there.
  void Repair();

  // What lies below the drive's directory on another file system: what was put there while the
  // drive was away, and that it would hide once it is back.
  std::vector<std::string> Strays() const;

 private:
  void Remount(unsigned long flags, const std::string& options = "");

  const std::string path_;
  const std::string shelf_;  // Where the drive is kept while it is detached.
  dev_t device_ = 0;
};

}  // namespace brask::tovak
