#pragma once

#include "tools/host/options.h"

namespace standin {

// Records, searches, plays back and verifies, telling standard output about it. Changes the working
// directory to the chosen one. Throws std::exception when anything fails.
void RunDemo(const Options& options);

}  // namespace standin
