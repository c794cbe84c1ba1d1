#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "system/simulated_machine.h"
#include "tools/host/camera.h"
#include "tools/host/host.h"

namespace brask::tovak {

// The built library in a scratch directory, on one large empty drive, in UTC, with the clock
// standing at kTestEpoch. Every test also checks that each buffer came back exactly once.
class SystemTest : public testing::Test {
 protected:
  SystemTest();
  ~SystemTest() override { Stop(); }

  // Loads and opens the module, and waits until its worker is idle. A test whose observer refers
  // to its local variables must end with Stop.
  void Start(standin::Host::Options options = {});
  // Closes and unloads it, once the worker is idle.
  void Stop();

  // Moves the clock once the worker is idle, and lets it run the timers that fall due.
  void Advance(std::chrono::milliseconds step);
  // Moves the clock on by `step`, which lets the first sweep fall due, and waits for the end of its
  // clean-up. Consumes the log.
  void Sweep(std::chrono::seconds step = std::chrono::seconds{300});
  std::int64_t NowMs() const { return machine.clock.Wall().time_since_epoch().count(); }

  // What was posted since the last call, once the worker is idle. Log lines read "<level> <text>".
  std::vector<std::string> TakeLog();
  std::vector<std::string> TakeXml();

  TempWorkingDir scratch;
  const std::string drive = scratch / "drives/0/";
  SimulatedMachine machine;
  std::optional<standin::Host> host;
};

}  // namespace brask::tovak
