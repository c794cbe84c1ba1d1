#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "container/ps_file.h"
#include "host/callback.h"
#include "store/file_info.h"
#include "store/file_system_base.h"
#include "tovak/host_abi.h"

namespace brask::tovak {

// Reads the chosen frames of one recording. What its local copy lacks, it fetches from the archive
// target in whose mirror the recording lies, and blocks meanwhile.
class SPlaybackReader {
 public:
  SPlaybackReader(CFileInfo file, const FileSystemBase& source, PsReadAheadBlocks& blocks)
      : info_(std::move(file)), source_(source), position_(info_.Frames().start), ahead_(&blocks) {}

  // Opens the recording and reads its first frame.
  [[nodiscard]] PsResult Open();

  // A failure leaves the position at the frame that could not be read.
  [[nodiscard]] PsResult ReadNextPlaybackFrame();
  // Passes over the next frame to play. False at the end.
  [[nodiscard]] bool SkipFrame();

  [[nodiscard]] const CFileInfo& Info() const { return info_; }

  // Both of the last frame that was read. The post's bytes last until the next read.
  [[nodiscard]] WallTime FrameTime() const { return time_; }
  // Of the last frame whose index record was read, also when its packet could not be.
  [[nodiscard]] WallTime DescribedTime() const { return described_; }
  [[nodiscard]] const SHostEventRecord& FramePost() const { return post_; }
  // That post once more, without bytes, to stand for a frame that cannot be read.
  [[nodiscard]] SHostEventRecord EmptyPost() const;

 private:
  PsResult Read(std::uint32_t position, SPsFrameInfo& frame);
  PsResult ReadOrFetch(SPsFrameInfo& frame);
  PsResult ReadPacket(SPsFrameInfo& frame);
  PsResult Fetch(const SPsFrameInfo& missing);
  void Keep(const SPsFrameInfo& frame);

  const CFileInfo info_;
  const FileSystemBase& source_;
  SPsFile file_;
  std::uint32_t position_;  // Of the next frame, as FrameList counts.

  // A block, or the largest packet so far, so that hundreds of readers fit a 32-bit address space.
  PsReadAhead ahead_;
  std::array<std::uint8_t, TOVAK_EXTRA_DATA_SIZE> extra_{};
  WallTime time_;
  WallTime described_;
  SHostEventRecord post_ = MakeEventRecord(TOVAK_CATEGORY_MEDIA, TOVAK_TYPE_SEARCH_FRAME);
};

}  // namespace brask::tovak
