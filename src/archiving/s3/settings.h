#pragma once

#include <chrono>
#include <string>

#include "archiving/s3/address.h"

namespace qo::archiving::s3 {

// How long a service is waited for. These run on real time, not on the injected clock.
struct Patience {
  std::chrono::seconds connect{8};
  // Next to nothing has moved for so long.
  std::chrono::seconds stall{5};
  // The same for a request that is known to be slow.
  std::chrono::seconds slow_stall{60};
  // Before the first retry; it doubles with each further one.
  std::chrono::milliseconds back_off{100};
  // Of a request that fails in a way that a retry may mend. Two time-outs end it in any case.
  int attempts = 4;
  // All that one attempt at a clean-up may take, since the end of a client waits for it.
  std::chrono::seconds clean_up{2};
};

struct Settings {
  Address address;
  std::string access_key;
  std::string secret_key;
  std::string user_agent;
  bool verify_certificate = true;
  std::string ca_bundle;  // empty for the system's
  Patience patience;
};

}  // namespace qo::archiving::s3
