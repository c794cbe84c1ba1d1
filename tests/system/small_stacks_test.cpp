// A host may start its threads with small stacks. Whatever the module starts then gets the same,
// and so do the exports that run on the host's threads: 64 KiB must serve them all.

#include <array>
#include <thread>

#include "system/default_stack.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using standin::Camera;
using standin::Frame;
using standin::SearchType;

constexpr std::size_t kStack = 64 * 1024;

using SmallStacks = SystemTest;

// Small frames are copied beside their framing and large ones written from the host's buffers;
// 32 cameras fill the worker's batches, and playback reads blocks of several frames.
TEST_F(SmallStacks, ServeRecordingSearchAndPlaybackOnTheHostsThreadsAndTheModules) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the thread sanitizer starts no thread on a stack this small";
#endif
  const DefaultStack small_stacks(kStack);
  ASSERT_TRUE(small_stacks.IsSet());
  std::thread on_host_thread([this] {
    ASSERT_EQ(DefaultStack::OfThisThread(), kStack);
    std::vector<Camera> cameras;
    for (std::uint32_t device = 1; device <= 32; ++device) cameras.push_back({.device = device});
    Start();
    host->Configure(standin::ConfigurationXml(cameras));

    // A group is written when the next begins, so the frames of the last step stay cached.
    constexpr std::array<std::size_t, 3> kSizes{1'500, 2'000, 150'000};
    constexpr int kSteps = 13;
    std::vector<Frame> sent;
    const std::int64_t start_ms = NowMs();
    for (int step = 0; step < kSteps; ++step) {
      const std::uint8_t kind = step % 4 == 0 ? TOVAK_FRAME_I : TOVAK_FRAME_P;
      for (const Camera& camera : cameras) {
        const Frame& frame =
            sent.emplace_back(camera.MakeFrame(NowMs(), kind, kSizes[(step + camera.device) % 3]));
        host->SendFrame(frame);
      }
      Advance(250ms);
    }
    const std::int64_t end_ms = sent.back().time_ms;
    std::erase_if(sent, [&](const Frame& frame) { return frame.time_ms >= end_ms; });

    const auto answer = host->Search(
        standin::SearchXml(SearchType::kVideo, cameras, start_ms / 1000, end_ms / 1000 + 1));
    EXPECT_TRUE(answer.result.has_value());
    EXPECT_TRUE(answer.completed);
    ASSERT_EQ(answer.frames.size(), sent.size());
    for (const Camera& camera : cameras) {
      const auto of_camera = [&](const Frame& frame) {
        return frame.provider == camera.Provider();
      };
      std::vector<Frame> played;
      std::vector<Frame> expected;
      std::ranges::copy_if(answer.frames, std::back_inserter(played), of_camera);
      std::ranges::copy_if(sent, std::back_inserter(expected), of_camera);
      EXPECT_TRUE(played == expected) << "camera " << camera.device;
    }
    Stop();
  });
  on_host_thread.join();
}

}  // namespace
}  // namespace brask::tovak
