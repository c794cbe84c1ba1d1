/*
 * Films predictable frames and later checks that the module plays them back. A frame's number
 * fixes its time, camera and content, so only its fate is stored and MakeFrame can build it again
 * for comparison. Shoot lends frames to the host, Observe notes those handed back, and Verify
 * searches the host and demands the ones known to be written.
 */
#include "endurance/footage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "support/manual_clock.h"

namespace brask::tovak {
namespace {

using standin::Camera;
using standin::Frame;

constexpr std::size_t kSmallestFrame = 64;

// One fault seldom comes alone, so only the first is named.
class Faults {
 public:
  // Reports when Verify returns, after both the played and the lost frames have been examined.
  ~Faults() { EXPECT_EQ(count_, 0U) << "frames are wrong; the first " << first_; }

  void Add(const char* what, const standin::FrameHeader& frame) {
    if (count_++ != 0) return;
    const std::string time = FormatLocal(FromEpochSeconds(frame.time_ms / 1000), "%F %T");
    first_ = Format("%s: camera %08X at %s", what, frame.provider, time.c_str());
  }

 private:
  std::size_t count_ = 0;
  std::string first_;
};

}  // namespace

Footage::Footage(Plan plan_to_follow)
    : plan(std::move(plan_to_follow)), fates_(FirstAt(kTestEpoch + plan.length)) {}

void Footage::Shoot(standin::Host& host, WallSeconds time) {
  if (time >= kTestEpoch + plan.length) throw std::logic_error("the footage has run out");
  for (auto number = FirstAt(time); TimeOf(number) == time; ++number) {
    Frame frame = MakeFrame(number);
    fates_[number] = Fate::kLent;
    {
      // The loan is entered before sending, because the hand-back may come at once. The lock is
      // released first, so that Observe can take it even if it is called from within SendFrame.
      const std::lock_guard lock(mutex_);
      lent_[frame.media.data()] = number;
    }
    host.SendFrame(std::move(frame));
  }
}

void Footage::Observe(const SHostEventRecord& record) {
  if (record.category != TOVAK_CATEGORY_HAND_BACK) return;
  const std::lock_guard lock(mutex_);
  // Extracting ends the loan, so a later frame may use the same address. Data that was not lent
  // yields an empty node and is ignored.
  if (const auto loan = lent_.extract(record.data)) {
    fates_[loan.mapped()] = excused_ ? Fate::kWrittenOrLost : Fate::kWritten;
  }
}

void Footage::AssumeWritten(WallSeconds from, WallSeconds to) {
  for (auto number = FirstAt(from); number < FirstAt(to); ++number) fates_[number] = Fate::kWritten;
}

std::size_t Footage::Verify(standin::Host& host, WallSeconds from, WallSeconds to,
                            const Required& required) const {
  const std::size_t first = FirstAt(from);
  std::vector<bool> owed;
  for (auto number = first; number < FirstAt(to); ++number) {
    // Frames that are kWrittenOrLost are not demanded, but are still checked if they play.
    owed.push_back(fates_[number] == Fate::kWritten &&
                   (!required || required(plan.cameras[CameraOf(number)], TimeOf(number))));
  }

  Faults faults;
  std::size_t played = 0;
  std::vector<std::size_t> earliest_next(plan.cameras.size());
  const auto examine = [&](const Frame& frame) {
    ++played;
    const auto number = NumberOf(frame);
    if (!number || fates_[*number] == Fate::kUnsent) return faults.Add("was never sent", frame);
    if (frame != MakeFrame(*number)) return faults.Add("has changed", frame);
    // Numbers must rise for each camera: after 8, another 8 or a 4 is a fault, while a gap is left
    // to the check for lost frames.
    if (*number < std::exchange(earliest_next[CameraOf(*number)], *number + 1)) {
      return faults.Add("came twice or late", frame);
    }
    if (*number >= first && *number - first < owed.size()) owed[*number - first] = false;
  };
  host.Search(standin::SearchXml(standin::SearchType::kVideo, plan.cameras, EpochSeconds(from),
                                 EpochSeconds(to)),
              standin::Host::kRequester, [&](const SHostEventRecord& record) {
                if (record.type == TOVAK_TYPE_SEARCH_FRAME) examine(standin::FrameOf(record));
                return 0;
              });

  for (std::size_t n = 0; n < owed.size(); ++n) {
    if (owed[n]) faults.Add("is lost", MakeFrame(first + n));
  }
  return played;
}

std::size_t Footage::FirstAt(WallSeconds time) const {
  // The division rounds down. With three cameras and an interval of 2 s, 5 s after the epoch gives
  // 5 / 2 * 3 = 6, which TimeOf puts at 4 s; Shoot sends nothing at such in-between times.
  return static_cast<std::size_t>((time - kTestEpoch) / plan.interval) * plan.cameras.size();
}

WallSeconds Footage::TimeOf(std::size_t number) const {
  return kTestEpoch + plan.interval * static_cast<std::int64_t>(number / plan.cameras.size());
}

std::optional<std::size_t> Footage::NumberOf(const Frame& frame) const {
  const WallSeconds time = FromEpochSeconds(frame.time_ms / 1000);
  const auto camera = std::ranges::find(plan.cameras, frame.provider, &Camera::Provider);
  if (camera == plan.cameras.end() || time < kTestEpoch || time >= kTestEpoch + plan.length) {
    // Keeps the caller from indexing fates_ out of range.
    return std::nullopt;
  }
  return FirstAt(time) + (camera - plan.cameras.begin());
}

Frame Footage::MakeFrame(std::size_t number) const {
  // Unsigned wrap-around scatters the numbers repeatably: 0 gives 0, and 1 gives 10368889, thus
  // 889 ms. Staying below 1000 ms keeps the frame within its second, which NumberOf relies on. The
  // size stays below largest_frame, which must exceed kSmallestFrame.
  const std::uint32_t noise = static_cast<std::uint32_t>(number) * 2654435761U >> 8;
  const bool is_key = number / plan.cameras.size() % plan.group_size == 0;
  return plan.cameras[CameraOf(number)].MakeFrame(
      EpochSeconds(TimeOf(number)) * 1000 + noise % 1000, is_key ? TOVAK_FRAME_I : TOVAK_FRAME_P,
      kSmallestFrame + noise % (plan.largest_frame - kSmallestFrame),
      noise % 7 == 0 ? TOVAK_FLAG_MOTION : 0);
}

}  // namespace brask::tovak
