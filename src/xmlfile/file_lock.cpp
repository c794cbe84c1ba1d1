/*
 * Keeps the held names in one set: a constructor waits until its name is gone from it, then
 * inserts it.
 */
#include "xmlfile/file_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace brask::tovak {
namespace {

std::mutex names_mutex;
std::condition_variable name_released;
std::set<std::string> held_names;

}  // namespace

CXmlFileLock::CXmlFileLock(std::string name) : name_(std::move(name)) {
  std::unique_lock lock(names_mutex);
  name_released.wait(lock, [this] { return !held_names.contains(name_); });
  held_names.insert(name_);
}

CXmlFileLock::~CXmlFileLock() {
  const std::lock_guard lock(names_mutex);
  held_names.erase(name_);
  // Waiters for different names share this condition, so waking just one could wake the wrong one.
  name_released.notify_all();
}

}  // namespace brask::tovak
