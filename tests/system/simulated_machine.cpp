/*
 * Stands between the program and libc for the wall and boot clocks, drive sizes and the blocks
 * that files take. The exported C functions at the end pass each call to a helper, which asks the
 * one live SimulatedMachine through the global pointer `current` and otherwise gives the kernel's
 * answer. The helpers reach the kernel by raw system calls or by fstatvfs, because calling an
 * overridden function by its own name would come straight back here. The constructor sets
 * `current` and the destructor clears it, so a second machine would displace the first, and a
 * machine must outlive the calls that use it.
 */
#include "system/simulated_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/file_descriptor.h"
#include "support/files.h"

namespace brask::tovak {
namespace {

#ifdef SYS_clock_gettime64
constexpr long kClockSystemCall = SYS_clock_gettime64;
#else
constexpr long kClockSystemCall = SYS_clock_gettime;
#endif

std::atomic<SimulatedMachine*> current{nullptr};

int ReadClock(clockid_t id, timespec& time) {
  // Loaded once, so that the null check and the later use see the same pointer.
  const SimulatedMachine* machine = current;
  // Waits and network time-outs run on CLOCK_MONOTONIC, which stays real.
  if (machine == nullptr || (id != CLOCK_REALTIME && id != CLOCK_BOOTTIME)) {
    return static_cast<int>(::syscall(kClockSystemCall, id, &time));
  }
  const std::chrono::nanoseconds now = id == CLOCK_REALTIME
                                           ? machine->clock.Wall().time_since_epoch()
                                           : machine->clock.Steady().time_since_epoch();
  // Whole seconds and the rest: 1'500'000'000 ns gives tv_sec 1 and tv_nsec 500'000'000.
  time.tv_sec = now.count() / std::nano::den;
  time.tv_nsec = static_cast<long>(now.count() % std::nano::den);
  return 0;
}

int MeasureDrive(const char* path, struct statvfs& space) {
  // The directory is really opened even for a simulated drive, so one that was renamed away fails
  // here with -1.
  const auto directory = FileDescriptor::Open(path, O_PATH);
  if (!directory || ::fstatvfs(directory.Get(), &space) != 0) return -1;

  const SimulatedMachine* machine = current;
  const auto drive = machine != nullptr ? machine->FindDrive(path) : std::nullopt;
  if (drive && drive->magnification != 0) {
    space.f_blocks *= drive->magnification;
    // Assigns from right to left: both fields get the magnified f_bavail, and the real f_bfree is
    // not used.
    space.f_bfree = space.f_bavail *= drive->magnification;
  } else if (drive) {
    // In blocks of 1 MiB: 5 GB are 5120 blocks, and five recordings at 1024 MB use them all. The
    // files are counted anew on each call, so deleting one frees its share at once.
    const std::uint64_t weight = drive->megabytes_per_recording;
    const std::uint64_t used = drive->otherwise_used_gb * 1024 +
                               (weight != 0 ? weight * FilesBelow(path, ".ps").size() : 0);
    space.f_bsize = space.f_frsize = 1 << 20;
    space.f_blocks = drive->capacity_gb * 1024;
    // The numbers are unsigned; without the cap, 6144 used of 5120 would wrap round to a huge free
    // space.
    space.f_bfree = space.f_bavail = space.f_blocks - std::min<std::uint64_t>(used, space.f_blocks);
  }
  return 0;
}

// Consistent with MeasureDrive: a drive without magnification counts its ".ps" files only.
int MeasureFile(int directory, const char* path, int flags, unsigned mask, struct statx& status) {
  const long result = ::syscall(SYS_statx, directory, path, flags, mask, &status);
  const SimulatedMachine* machine = current;
  const auto drive = machine != nullptr && result == 0 && path[0] == '/'
                         ? machine->FindDriveOf(path)
                         : std::nullopt;
  if (drive && drive->magnification != 0) {
    status.stx_blocks *= drive->magnification;
  } else if (drive) {
    const bool is_data = std::string_view(path).ends_with(".ps");
    // statx counts blocks of 512 bytes, 2048 to the MiB, hence the shift by 11.
    status.stx_blocks = is_data ? drive->megabytes_per_recording << 11 : 0;
  }
  return static_cast<int>(result);
}

}  // namespace

SimulatedMachine::SimulatedMachine() { current = this; }

SimulatedMachine::~SimulatedMachine() { current = nullptr; }

void SimulatedMachine::SetDrive(const std::string& path, Drive drive) {
  const std::lock_guard lock(mutex_);
  drives_[path] = drive;
}

std::optional<SimulatedMachine::Drive> SimulatedMachine::FindDrive(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto drive = drives_.find(path);
  return drive != drives_.end() ? std::optional(drive->second) : std::nullopt;
}

std::optional<SimulatedMachine::Drive> SimulatedMachine::FindDriveOf(
    const std::string& path) const {
  const std::lock_guard lock(mutex_);
  for (const auto& [drive_path, drive] : drives_) {
    // With the added '/', "/d" lies on the drive "/d/", while "/dx" does not.
    if ((path + '/').starts_with(drive_path)) return drive;
  }
  return std::nullopt;
}

}  // namespace brask::tovak

extern "C" {

[[gnu::visibility("default")]] int clock_gettime(clockid_t id, timespec* time) noexcept {
  return brask::tovak::ReadClock(id, *time);
}

[[gnu::visibility("default")]] int statx(int directory, const char* path, int flags, unsigned mask,
                                         struct statx* status) noexcept {
  return brask::tovak::MeasureFile(directory, path, flags, mask, *status);
}

[[gnu::visibility("default")]] int statvfs(const char* path, struct statvfs* space) noexcept {
  return brask::tovak::MeasureDrive(path, *space);
}

}  // extern "C"
