#pragma once

#include <pthread.h>

#include <cstddef>

namespace brask::tovak {

// Gives every thread that is started while it lasts, without attributes of its own, `size` of
// stack, as a host may do with pthread_setattr_default_np.
class DefaultStack {
 public:
  explicit DefaultStack(std::size_t size) {
    pthread_getattr_default_np(&usual_);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size);
    set_ = pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
  }
  DefaultStack(const DefaultStack&) = delete;
  DefaultStack& operator=(const DefaultStack&) = delete;
  ~DefaultStack() {
    pthread_setattr_default_np(&usual_);
    pthread_attr_destroy(&usual_);
  }

  [[nodiscard]] bool IsSet() const { return set_; }

  static std::size_t OfThisThread() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
  }

 private:
  pthread_attr_t usual_{};
  bool set_ = false;
};

}  // namespace brask::tovak
