#pragma once

namespace brask::tovak {

// Lets the process find the locale en_US.UTF-8 that the build made, so that counts are grouped as
// on a host that has it. Call while no other thread runs.
void UseBuiltLocales();

}  // namespace brask::tovak
