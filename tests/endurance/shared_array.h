#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace brask::tovak {

// Memory that is shared with forked processes, and so outlives their death. It starts as zeros.
template <class Element>
class SharedArray {
 public:
  explicit SharedArray(std::size_t count)
      : bytes_(count * sizeof(Element)),
        memory_(
            ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
    if (memory_ == MAP_FAILED) throw std::bad_alloc();
  }
  SharedArray(const SharedArray&) = delete;
  SharedArray& operator=(const SharedArray&) = delete;
  ~SharedArray() { ::munmap(memory_, bytes_); }

  Element& operator[](std::size_t n) const { return static_cast<Element*>(memory_)[n]; }

 private:
  const std::size_t bytes_;
  void* const memory_;
};

}  // namespace brask::tovak
