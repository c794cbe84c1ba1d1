#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace qo::archiving {

// The remote paths of the last working files that were uploaded under their final name. Safe on
// any thread.
class WorkingUploads {
 public:
  // `name` without its first "working".
  [[nodiscard]] static std::string FinalName(std::string name) {
    constexpr std::string_view kMark = "working";
    if (const auto at = name.find(kMark); at != std::string::npos) name.erase(at, kMark.size());
    return name;
  }

  void Remember(const std::string& path) {
    const std::lock_guard lock(mutex_);
    paths_.push_front(path);
    if (paths_.size() > kKept) paths_.pop_back();
  }

  void Forget(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    std::erase(paths_, path);
  }

  [[nodiscard]] bool HasFinalName(const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(paths_, [&](const auto& kept) { return path == FinalName(kept); });
  }

 private:
  static constexpr std::size_t kKept = 2;

  mutable std::mutex mutex_;
  std::deque<std::string> paths_;  // newest first
};

}  // namespace qo::archiving
