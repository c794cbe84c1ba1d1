/*
 * Keeps what the code under test posts to its host, so that a test can take it out and compare it.
 * One mutex guards the three lists, so posts may come from other threads than the test's. The test
 * steers the time and the stopping flag through the public members.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/core_eventer.h"
#include "support/manual_clock.h"

namespace brask::tovak {

// A host channel that keeps what is posted, for tests of one layer.
class FakeEventer : public ICoreEventer {
 public:
  std::int32_t PostEvent(SHostEventRecord* /*record*/) override { return 0; }
  void PostXmlEvent(const std::string& text, std::uint32_t category) override {
    const std::lock_guard lock(mutex_);
    (category == TOVAK_CATEGORY_CONFIG ? settings_ : status_).push_back(text);
  }
  std::int32_t PostHostEvent(const void* buffer) override {
    const std::lock_guard lock(mutex_);
    // Only the pointer is kept, so a test can tell which buffer came back, but not what it held.
    handed_back_.push_back(buffer);
    return 0;
  }
  WallTime GetTime() const override { return clock.Wall(); }
  bool IsStopping() const override { return stopping; }

  // Each answers what arrived since its last call.
  std::vector<std::string> TakeStatus() { return Take(status_); }
  std::vector<std::string> TakeSettings() { return Take(settings_); }
  std::vector<const void*> TakeHandedBack() { return Take(handed_back_); }

  ManualClock clock;
  std::atomic<bool> stopping = false;

 private:
  template <class Posts>
  Posts Take(Posts& posts) {
    // Swapping under the lock puts a concurrent post into either this answer or the next.
    const std::lock_guard lock(mutex_);
    return std::exchange(posts, {});
  }

  std::mutex mutex_;
  std::vector<std::string> status_;
  std::vector<std::string> settings_;
  std::vector<const void*> handed_back_;
};

}  // namespace brask::tovak
