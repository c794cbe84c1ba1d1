#include "search/target_file_system.h"

#include "archiving/scanner.h"

namespace qo::tovak {

using namespace brask::tovak;

DriveList SearchTargetFileSystem::GetDrives(DriveKinds kinds,
                                            const ArchiveFilter* /*filter*/) const {
  return target_.GetDrives(Chosen(kinds), Filter());
}

ArchiveTargets SearchTargetFileSystem::GetCloudDrives(DriveKinds kinds,
                                                      const ArchiveFilter* /*filter*/) const {
  ArchiveTargets archives = target_.GetCloudDrives(Chosen(kinds), Filter());
  std::erase_if(archives, [this](const auto& archive) {
    const std::uint64_t outages = archive->CountOutages();
    return outages != earlier_outages_.try_emplace(archive, outages).first->second;
  });
  return archives;
}

DriveKinds SearchTargetFileSystem::Chosen(DriveKinds kinds) const {
  return choice_.local ? kinds : kinds & DriveKinds::kArchives;
}

const ArchiveFilter* SearchTargetFileSystem::Filter() const {
  return choice_.archives ? &*choice_.archives : nullptr;
}

}  // namespace qo::tovak
