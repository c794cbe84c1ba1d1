#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace standin {

using Bytes = std::vector<std::uint8_t>;

// The buffers on loan to the module. Safe on any thread.
class Ledger {
 public:
  // Lends bytes that are freed when they come back, so a sanitizer sees any later use.
  const void* Lend(Bytes bytes);
  // Lends memory that the caller keeps alive. One address may be lent several times over.
  void Lend(const void* address);
  void TakeBack(const void* address);

  // Both throw std::runtime_error when the module seems to hang.
  void WaitFor(const void* address);
  void WaitUntilAtMost(std::size_t loans);

  [[nodiscard]] std::size_t Outstanding() const;
  // Hand-backs of buffers that were not on loan.
  [[nodiscard]] std::size_t Strays() const;

 private:
  struct Loan {
    Bytes owned;  // Without capacity for memory that the caller keeps.
    std::size_t count = 0;
  };

  void Wait(const std::function<bool()>& done);

  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<const std::function<bool()>*> waits_;
  std::unordered_map<const void*, Loan> loans_;
  std::size_t outstanding_ = 0;
  std::size_t strays_ = 0;
};

}  // namespace standin
