/*
 * Runs the module on simulated cameras in a memory-backed working directory, with an observer that
 * tells footage which frames come back while Record films one interval at a time.
 */
#include "endurance/endurance_fixture.h"

#include <cstdlib>

namespace brask::tovak {
namespace {

unsigned Seed() {
  const char* seed = std::getenv("TOVAK_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::stoul(seed)) : 1;
}

}  // namespace

bool IsLongRun() { return std::getenv("TOVAK_LONG") != nullptr; }

EnduranceTest::EnduranceTest(Footage::Plan plan)
    : footage(std::move(plan)), memory_(scratch / "", 8ULL << 30), random_(Seed()) {
  std::filesystem::current_path(memory_.Path());
}

void EnduranceTest::StartRecorder() {
  Start({.observer = [this](const SHostEventRecord& record) {
    footage.Observe(record);
    return 0;
  }});
  host->Configure(standin::ConfigurationXml(footage.plan.cameras));
}

void EnduranceTest::StopRecorder() {
  host->Sync();
  // Set only after Sync, so that frames handed back before the stop still count as written for
  // certain.
  footage.ExcuseLosses(true);
  Stop();
  footage.ExcuseLosses(false);
}

void EnduranceTest::Record(std::chrono::seconds time) {
  for (const WallSeconds end = Now() + time; Now() < end; Advance(footage.plan.interval)) {
    footage.Shoot(*host, Now());
  }
}

}  // namespace brask::tovak
