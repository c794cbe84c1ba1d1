#pragma once

#include "bench/bench.h"

namespace brask::tovak::bench {

struct NamedSuite {
  const char* name;
  Suite run;
};

inline const std::vector<NamedSuite> kSuites = {};

}  // namespace brask::tovak::bench
