#include "support/listing_fault.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace brask::tovak {
namespace {

// Written before the error that arms them, read after it.
std::atomic<dev_t> failing_device{0};
std::atomic<ino_t> failing_inode{0};
std::atomic<int> failing_error{0};

bool IsFailing(DIR* directory) {
  if (failing_error == 0) return false;
  struct stat status {};
  return ::fstat(::dirfd(directory), &status) == 0 && status.st_dev == failing_device &&
         status.st_ino == failing_inode;
}

}  // namespace

ListingFault::ListingFault(const std::string& directory, int error) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) throw std::runtime_error("cannot find " + directory);
  failing_device = status.st_dev;
  failing_inode = status.st_ino;
  failing_error = error;
}

ListingFault::~ListingFault() { failing_error = 0; }

}  // namespace brask::tovak

// Takes the place of the C library's for the whole test program; the build reads directories
// with 64-bit offsets on every word size, so this is the name that its listings call.
extern "C" struct dirent64* readdir64(DIR* directory) {
  using Readdir = struct dirent64* (*)(DIR*);
  static const auto next = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir64"));
  if (brask::tovak::IsFailing(directory)) {
    errno = brask::tovak::failing_error;
    return nullptr;
  }
  return next(directory);
}
