#pragma once

#include <cstdint>
#include <string>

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
  // Unmounts the drive and removes its directory. Files that are open stay usable.
  void Unplug();
  // Undoes all of these. What was stored is still there.
  void Repair();

 private:
  void Remount(unsigned long flags, const std::string& options = "");

  const std::string path_;
  const std::string shelf_;  // Where the drive is kept while it is unplugged.
};

}  // namespace brask::tovak
