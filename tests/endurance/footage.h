#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/time.h"
#include "endurance/shared_array.h"
#include "tools/host/camera.h"
#include "tools/host/host.h"

namespace brask::tovak {

// What a set of continuously recorded cameras films from kTestEpoch on, and what became of each
// frame. Forked processes share that account.
class Footage {
 public:
  struct Plan {
    std::chrono::seconds GroupTime() const { return interval * group_size; }

    std::vector<standin::Camera> cameras;
    std::chrono::seconds interval{5};  // between frames
    int group_size = 4;
    std::size_t largest_frame = 6000;
    std::chrono::seconds length = std::chrono::hours{24};
  };

  // Whether a frame that was written must still be there.
  using Required = std::function<bool(const standin::Camera& camera, WallSeconds time)>;

  explicit Footage(Plan plan);

  // Sends each camera's frame of that time, which is a multiple of the interval.
  void Shoot(standin::Host& host, WallSeconds time);
  // Must see every post of the module.
  void Observe(const SHostEventRecord& record);
  // A frame that comes back counts as written, except while losses are excused.
  void ExcuseLosses(bool excused) { excused_ = excused; }
  // Counts the frames of a time span as written, although nobody sent them here.
  void AssumeWritten(WallSeconds from, WallSeconds to);

  // Plays the groups from `from` up to `to`, and fails the test unless each frame is one that was
  // sent, byte for byte, once and in order, and no required one is missing. Answers how many were
  // played. Safe beside Shoot.
  std::size_t Verify(standin::Host& host, WallSeconds from, WallSeconds to,
                     const Required& required = {}) const;

  const Plan plan;

 private:
  enum class Fate : std::uint8_t { kUnsent, kLent, kWritten, kWrittenOrLost };

  // Frames are numbered by time, then by camera.
  std::size_t FirstAt(WallSeconds time) const;
  std::size_t CameraOf(std::size_t number) const { return number % plan.cameras.size(); }
  WallSeconds TimeOf(std::size_t number) const;
  std::optional<std::size_t> NumberOf(const standin::Frame& frame) const;
  standin::Frame MakeFrame(std::size_t number) const;

  const SharedArray<std::atomic<Fate>> fates_;
  std::atomic<bool> excused_ = false;
  std::mutex mutex_;
  std::unordered_map<const void*, std::size_t> lent_;
};

}  // namespace brask::tovak
