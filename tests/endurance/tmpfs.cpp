/*
 * Plays a removable drive with a tmpfs mount, which a test can resize, fill, turn read-only, pull
 * out and bring back. Detaching keeps the file system mounted at a second directory, the shelf, so
 * its contents survive until Repair mounts it at its path again. The device number taken right
 * after mounting later tells entries on the drive from those written to the disk beneath.
 */
#include "endurance/tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "base/file_descriptor.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;

void Check(int result, const std::string& what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
}

// Moves only the calling thread, and threads it starts later, into a copy of the mount namespace.
// A further Tmpfs copies it again, with the drives mounted so far.
void MakeMountsPrivate() {
  Check(::unshare(CLONE_NEWNS), "mounting needs root or a user namespace (`unshare -Urm`)");
  Check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), "make the mounts private");
}

void MoveMount(const std::string& from, const std::string& to) {
  fs::create_directory(to);
  // The second mount comes first, since a tmpfs without any mount or open file is gone. The lazy
  // unmount succeeds even while files are open, and these stay usable.
  Check(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), "bind " + from);
  Check(::umount2(from.c_str(), MNT_DETACH), "unmount " + from);
}

dev_t DeviceOf(const fs::path& path) {
  struct stat status {};
  Check(::lstat(path.c_str(), &status), "look at " + path.native());
  return status.st_dev;
}

std::string SizeOption(std::uint64_t bytes) { return "size=" + std::to_string(bytes); }

// `link` is an entry of /proc/self/fd, whose own permissions tell how the file was opened.
bool IsOpenForWritingBelow(const fs::path& link, const std::string& directory) {
  std::error_code closed;
  // For a descriptor closed meanwhile, the target reads as empty and so matches no directory.
  return (fs::symlink_status(link, closed).permissions() & fs::perms::owner_write) !=
             fs::perms::none &&
         fs::read_symlink(link, closed).native().starts_with(directory);
}

}  // namespace

// The path must end in a slash: "drives/1/" gives the shelf "unplugged-1", relative to the working
// directory.
Tmpfs::Tmpfs(std::string path, std::uint64_t bytes)
    : path_(std::move(path)),
      shelf_("unplugged-" + fs::path(path_).parent_path().filename().native()) {
  MakeMountsPrivate();
  fs::create_directories(path_);
  Check(::mount("tmpfs", path_.c_str(), "tmpfs", 0, SizeOption(bytes).c_str()), "mount " + path_);
  device_ = DeviceOf(path_);
}

Tmpfs::~Tmpfs() { ::umount2(path_.c_str(), MNT_DETACH); }

std::uint64_t Tmpfs::UsedBytes() const {
  struct statfs space {};
  Check(::statfs(path_.c_str(), &space), "measure " + path_);
  return (space.f_blocks - space.f_bfree) * space.f_bsize;
}

void Tmpfs::Resize(std::uint64_t bytes) { Remount(0, SizeOption(bytes)); }

void Tmpfs::Fill() {
  const auto ballast = FileDescriptor::Open(path_ + "ballast", O_WRONLY | O_CREAT);
  Check(ballast.Get(), "fill " + path_);
  const std::string block(1 << 16, 'x');
  while (::write(ballast.Get(), block.data(), block.size()) > 0) continue;
}

void Tmpfs::FailOpenFiles() {
  for (const fs::path& link : fs::directory_iterator("/proc/self/fd")) {
    if (!IsOpenForWritingBelow(link, path_)) continue;
    const auto read_only = FileDescriptor::Open(link, O_RDONLY);
    // The descriptor keeps its number, so its owner notices nothing until a write fails with
    // EBADF.
    Check(::dup3(read_only.Get(), std::stoi(link.filename()), O_CLOEXEC), "replace a descriptor");
  }
}

// The kernel refuses while a file is open for writing.
void Tmpfs::TurnReadOnly() {
  FailOpenFiles();
  Remount(MS_RDONLY);
}

void Tmpfs::Detach() { MoveMount(path_, shelf_); }

void Tmpfs::Unplug() {
  Detach();
  fs::remove(path_);
}

void Tmpfs::Repair() {
  if (fs::exists(shelf_)) {
    MoveMount(shelf_, path_);
    fs::remove(shelf_);
  }
  // Lifts read-only but keeps the size, as no option names one. The ballast can be deleted only
  // after that.
  Remount(0);
  fs::remove(path_ + "ballast");
}

std::vector<std::string> Tmpfs::Strays() const {
  std::vector<std::string> strays;
  std::error_code gone;  // An unplugged drive has no directory; the clean-up may remove some.
  for (fs::recursive_directory_iterator entry(path_, gone), end; entry != end;
       entry.increment(gone)) {
    struct stat status {};
    // Uses lstat so that a symbolic link is judged by where it lies itself, not by its target.
    if (::lstat(entry->path().c_str(), &status) == 0 && status.st_dev != device_) {
      strays.push_back(entry->path());
    }
  }
  return strays;
}

// The clean-up, on its own thread, keeps the drive busy for a moment with each directory.
void Tmpfs::Remount(unsigned long flags, const std::string& options) {
  int result = 0;
  for (int attempt = 0; attempt < 100'000; ++attempt) {
    result = ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | flags, options.c_str());
    if (result == 0 || errno != EBUSY) break;
    std::this_thread::yield();
  }
  Check(result, "remount " + path_);
}

}  // namespace brask::tovak
