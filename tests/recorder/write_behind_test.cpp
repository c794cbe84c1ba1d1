#include "recorder/write_behind.h"

#include <gmock/gmock.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace brask::tovak {
namespace {

using testing::UnorderedElementsAre;

// A recording that is not open refuses every run, which shows that a writer took the job: one
// that throws is counted a failed write instead.
constexpr PsResult kRefused = PsResult::kInvalid;

std::vector<WriteBehind::Job*> TakeFinished(WriteBehind& writes) {
  std::vector<WriteBehind::Job*> finished;
  writes.TakeFinished([&](WriteBehind::Job& job) { finished.push_back(&job); });
  return finished;
}

class WriteBehindTest : public testing::Test {
 protected:
  WriteBehindTest() {
    writes_->SetWake([this] {
      const std::lock_guard lock(mutex_);
      ++wakes_;
      woken_.notify_all();
    });
    for (WriteBehind::Job& job : jobs_) {
      job.file = &file_;
      job.frames.resize(3);
    }
    writes_->Start();
  }

  void WaitForWakes(int count) {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [&] { return wakes_ >= count; });
  }

  SPsFile file_;
  std::array<WriteBehind::Job, 3> jobs_;
  std::unique_ptr<WriteBehind> writes_ = std::make_unique<WriteBehind>();
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

TEST_F(WriteBehindTest, AJobThatWasWaitedForIsNotAmongTheFinished) {
  for (WriteBehind::Job& job : jobs_) writes_->Submit(job);
  WaitForWakes(3);
  EXPECT_TRUE(writes_->AnyFinished());
  writes_->Wait(jobs_[1]);
  EXPECT_EQ(jobs_[1].outcome.result, kRefused);

  EXPECT_THAT(TakeFinished(*writes_), UnorderedElementsAre(&jobs_[0], &jobs_[2]));
  EXPECT_FALSE(writes_->AnyFinished());
  EXPECT_TRUE(TakeFinished(*writes_).empty());
  for (const WriteBehind::Job& job : jobs_) EXPECT_EQ(job.outcome.result, kRefused);
}

TEST_F(WriteBehindTest, AJobCanBeSubmittedAgainOnceWaitedFor) {
  for (int round = 1; round <= 3; ++round) {
    jobs_[0].outcome = {};
    writes_->Submit(jobs_[0]);
    writes_->Wait(jobs_[0]);
    EXPECT_EQ(jobs_[0].outcome.result, kRefused);
  }
  WaitForWakes(3);
  EXPECT_TRUE(TakeFinished(*writes_).empty());
}

TEST(WriteBehind, WritesOnTheCallersThreadUntilStarted) {
  SPsFile file;
  WriteBehind writes;
  WriteBehind::Job job;
  job.file = &file;
  writes.Submit(job);
  EXPECT_EQ(job.outcome.result, kRefused);
  EXPECT_THAT(TakeFinished(writes), testing::ElementsAre(&job));
}

TEST_F(WriteBehindTest, EndingWritesWhatIsStillQueued) {
  for (WriteBehind::Job& job : jobs_) writes_->Submit(job);
  writes_.reset();
  EXPECT_EQ(wakes_, 3);
  for (const WriteBehind::Job& job : jobs_) EXPECT_EQ(job.outcome.result, kRefused);
}

}  // namespace
}  // namespace brask::tovak
