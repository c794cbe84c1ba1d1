#include "system/system_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace brask::tovak {

SystemTest::SystemTest() {
  SetTimeZone("UTC0");
  ::setenv("QARV_MNT_PATH", drive.c_str(), 1);
  machine.SetDrive(drive, {});
}

void SystemTest::Start(standin::Host::Options options) {
  Stop();
  host.emplace(std::move(options));
  host->Open();
  host->Sync();
}

void SystemTest::Stop() {
  if (!host) return;
  host->Sync();
  host->Close();
  host->Unload();
  EXPECT_EQ(host->Loans().Outstanding(), 0U) << "buffers never came back";
  EXPECT_EQ(host->Loans().Strays(), 0U) << "buffers came back twice";
  host.reset();
}

void SystemTest::Advance(std::chrono::milliseconds step) {
  host->Sync();
  machine.clock.Advance(step);
  host->Sync();
}

// The sweeper thread knows nothing of the simulated clock, so a real one bounds the wait: by far
// more than a busy machine takes, so that only a sweep that never ends fails.
void SystemTest::Sweep(std::chrono::seconds step) {
  Advance(step);
  const auto finished = testing::Contains(testing::StartsWith("25 fs-cleanup - elapsed"));
  // Well within the time that a test is given, so that a sweep that never ends says so.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{2};
  while (!testing::Value(TakeLog(), finished)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "The first sweep never ended its clean-up.";
      return;
    }
    std::this_thread::yield();
  }
}

std::vector<std::string> SystemTest::TakeLog() {
  host->Sync();
  std::vector<std::string> lines;
  for (auto& line : host->TakeLog()) lines.push_back(std::to_string(line.level) + ' ' + line.text);
  return lines;
}

std::vector<std::string> SystemTest::TakeXml() {
  host->Sync();
  std::vector<std::string> texts;
  for (auto& post : host->TakeXml()) texts.push_back(std::move(post.text));
  return texts;
}

}  // namespace brask::tovak
