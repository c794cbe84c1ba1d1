#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "search/request.h"
#include "store/file_system_base.h"

namespace qo::tovak {

// The drive source as one search sees it. For that search's thread only.
class SearchTargetFileSystem final : public brask::tovak::FileSystemBase {
 public:
  SearchTargetFileSystem(const FileSystemBase& target, brask::tovak::TargetChoice choice)
      : target_(target), choice_(std::move(choice)) {}

  // In both, the choice takes the place of the caller's filter.
  brask::tovak::DriveList GetDrives(brask::tovak::DriveKinds kinds,
                                    const brask::tovak::ArchiveFilter* filter) const override;
  // Also leaves out a target that could not be reached earlier in this search, so that a dead
  // service costs one time-out and not one for every directory and frame. Its mirror is still read.
  brask::tovak::ArchiveTargets GetCloudDrives(
      brask::tovak::DriveKinds kinds, const brask::tovak::ArchiveFilter* filter) const override;

 private:
  brask::tovak::DriveKinds Chosen(brask::tovak::DriveKinds kinds) const;
  const brask::tovak::ArchiveFilter* Filter() const;

  const FileSystemBase& target_;
  const brask::tovak::TargetChoice choice_;
  // The outages that each target had when this search first met it.
  mutable std::map<std::shared_ptr<archiving::IScanner>, std::uint64_t> earlier_outages_;
};

}  // namespace qo::tovak
