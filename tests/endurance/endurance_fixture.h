#pragma once

#include <random>

#include "endurance/footage.h"
#include "endurance/tmpfs.h"
#include "system/system_fixture.h"

namespace brask::tovak {

// Whether TOVAK_LONG asks for the long forms of the tests.
bool IsLongRun();

// A SystemTest that films `footage`, with its scratch directory in memory.
class EnduranceTest : public SystemTest {
 protected:
  explicit EnduranceTest(Footage::Plan plan);
  ~EnduranceTest() override { Stop(); }

  // Starts the module and configures the cameras.
  void StartRecorder();
  // The last group of each camera is never completed, and goes back unwritten.
  void StopRecorder();
  // Films for that long. A group is written when the first frame of the next is filmed.
  void Record(std::chrono::seconds time);

  WallSeconds Now() const { return machine.clock.WallInSeconds(); }
  std::size_t VerifyAll(const Footage::Required& required = {}) {
    return footage.Verify(*host, kTestEpoch, Now(), required);
  }

  // From 0 to `limit` - 1, in an order that follows from TOVAK_SEED.
  unsigned Random(unsigned limit) { return static_cast<unsigned>(random_() % limit); }

  Footage footage;

 private:
  Tmpfs memory_;
  std::mt19937 random_;
};

}  // namespace brask::tovak
