#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "host/core_eventer.h"
#include "host/log.h"

namespace brask::tovak {

// A buffer on loan from the host. It goes back exactly once: at HandBack or at destruction.
class BorrowedBuffer {
 public:
  BorrowedBuffer() = default;
  BorrowedBuffer(ICoreEventer& lender, const void* data, std::uint32_t size)
      : lender_(&lender), data_(data), size_(data == nullptr ? 0 : size) {}
  BorrowedBuffer(BorrowedBuffer&& other) noexcept
      : lender_(std::exchange(other.lender_, nullptr)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  // The buffer held until then goes back first.
  BorrowedBuffer& operator=(BorrowedBuffer&& other) noexcept {
    if (this == &other) return *this;
    HandBack();
    lender_ = std::exchange(other.lender_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~BorrowedBuffer() { HandBack(); }

  // True while the loan lasts.
  explicit operator bool() const { return lender_ != nullptr; }

  [[nodiscard]] std::span<const std::uint8_t> Bytes() const {
    return {static_cast<const std::uint8_t*>(data_), size_};
  }
  [[nodiscard]] std::string_view Text() const { return {static_cast<const char*>(data_), size_}; }

  // The loan ends with the post, even one that the host throws at, so the buffer never goes back
  // twice.
  void HandBack() noexcept {
    if (lender_ == nullptr) return;  // Then there is nothing to clear either.
    ICoreEventer& lender = *lender_;
    const void* const data = data_;
    Abandon();
    LogExceptions("Hand-back", [&] { lender.PostHostEvent(data); });
  }

  // Ends the loan without a post, where the host expects none.
  void Abandon() {
    lender_ = nullptr;
    data_ = nullptr;
    size_ = 0;
  }

 private:
  ICoreEventer* lender_ = nullptr;
  const void* data_ = nullptr;
  std::uint32_t size_ = 0;
};

}  // namespace brask::tovak
