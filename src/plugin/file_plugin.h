#pragma once

#include "base/clock.h"
#include "container/ps_file.h"
#include "host/core_eventer.h"
#include "recorder/record_mgr.h"
#include "storage/file_system.h"

namespace brask::tovak {

// The module from Load to Unload: owns all its state and is its channel to the host.
class CFilePlugin final : public ICoreEventer {
 public:
  explicit CFilePlugin(const Clock& clock);

  void Open();
  void Close();
  void Write(const SHostFrameIn& in, SHostResult& result);
  void Ioctl(const SHostIoctlIn& in, SHostResult& result);
  // Runs the whole search on the calling thread.
  void Read(const SHostReadIn& in);

  std::int32_t PostEvent(SHostEventRecord* record) override;
  void PostXmlEvent(const std::string& text, std::uint32_t category) override;
  std::int32_t PostHostEvent(const void* buffer) override;
  WallTime GetTime() const override { return clock_.Wall(); }
  bool IsStopping() const override { return record_mgr_.IsStopping(); }

 private:
  void SendModuleVersion();
  void Enqueue(SQueuedMsg&& message, std::uint32_t& queued);

  const Clock& clock_;
  CFileSystem file_system_;
  CRecordMgr record_mgr_;
  // Kept from one playback to the next.
  PsReadAheadBlocks read_ahead_blocks_;
};

}  // namespace brask::tovak
