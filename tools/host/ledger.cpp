#include "tools/host/ledger.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace standin {

const void* Ledger::Lend(Bytes bytes) {
  bytes.reserve(1);  // An empty buffer needs an address of its own too.
  const void* address = bytes.data();
  const std::lock_guard lock(mutex_);
  loans_[address] = {std::move(bytes), 1};
  ++outstanding_;
  return address;
}

void Ledger::Lend(const void* address) {
  const std::lock_guard lock(mutex_);
  ++loans_[address].count;
  ++outstanding_;
}

void Ledger::TakeBack(const void* address) {
  const std::lock_guard lock(mutex_);
  const auto loan = loans_.find(address);
  if (loan == loans_.end() || loan->second.count == 0) {
    ++strays_;
    return;
  }
  --outstanding_;
  // Memory that the caller keeps is mostly lent again, so its entry stays for the next loan.
  if (--loan->second.count == 0 && loan->second.owned.capacity() != 0) loans_.erase(loan);
  // Waking a waiter at every hand-back would slow the module's worker down.
  if (std::ranges::any_of(waits_, [](const auto* done) { return (*done)(); })) {
    returned_.notify_all();
  }
}

void Ledger::WaitFor(const void* address) {
  Wait([&] {
    const auto loan = loans_.find(address);
    return loan == loans_.end() || loan->second.count == 0;
  });
}

void Ledger::WaitUntilAtMost(std::size_t loans) {
  Wait([&] { return outstanding_ <= loans; });
}

void Ledger::Wait(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  waits_.push_back(&done);
  const bool in_time = returned_.wait_for(lock, std::chrono::minutes{2}, done);
  std::erase(waits_, &done);
  if (!in_time) throw std::runtime_error("the module does not hand its buffers back");
}

std::size_t Ledger::Outstanding() const {
  const std::lock_guard lock(mutex_);
  return outstanding_;
}

std::size_t Ledger::Strays() const {
  const std::lock_guard lock(mutex_);
  return strays_;
}

}  // namespace standin
