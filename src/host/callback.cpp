#include "host/callback.h"

#include <atomic>

namespace brask::tovak {
namespace {

std::atomic<HostCallback> host_callback{nullptr};

}  // namespace

void SetHostCallback(HostCallback callback) { host_callback = callback; }

HostCallback GetHostCallback() { return host_callback; }

}  // namespace brask::tovak
