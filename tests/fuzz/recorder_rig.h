#pragma once

#include <cstdlib>
#include <map>
#include <memory>

#include "container/ps_file.h"
#include "host/callback.h"
#include "recorder/dispatcher.h"
#include "recorder/worker_timers.h"
#include "support/files.h"
#include "support/manual_clock.h"

namespace brask::tovak {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The recorder and the storage manager in a scratch directory, with the calling thread as their
// worker. It aborts when a buffer does not come back exactly once or a recording cannot be read.
class RecorderRig {
 public:
  RecorderRig() {
    SetHostCallback([](SHostEventRecord*, std::uint32_t) { return 0; });
    ::setenv("QARV_MNT_PATH", (scratch / "drives/0/").c_str(), 1);
    file_system_.Initialize();
  }

  ~RecorderRig() {
    file_system_.StopSweeper();
    streams.CloseFiles();
    for (const std::string& name : FilesBelow(scratch.Path(), ".ps")) CheckRecording(name);
  }

  void Send(SQueuedMsg message, std::string_view data) {
    message.buffer = host_.Lend(data);
    dispatcher_.ProcessMessage(message, host_.clock.Steady());
  }

  void Advance(std::chrono::milliseconds step) {
    host_.clock.Advance(step);
    timers_.RunDue(host_.clock.Steady());
  }

  WallTime Now() const { return host_.clock.Wall(); }

  TempWorkingDir scratch;

 private:
  // Frees each buffer as it comes back, so that a later use is caught.
  struct Lender : ICoreEventer {
    ~Lender() override { Check(loans.empty()); }

    BorrowedBuffer Lend(std::string_view data) {
      auto copy = std::make_unique<char[]>(data.size());
      const char* address = copy.get();
      data.copy(copy.get(), data.size());
      loans[address] = std::move(copy);
      return {*this, address, static_cast<std::uint32_t>(data.size())};
    }
    std::int32_t PostHostEvent(const void* buffer) override {
      Check(loans.erase(buffer) == 1);
      return 0;
    }
    std::int32_t PostEvent(SHostEventRecord* /*record*/) override { return 0; }
    void PostXmlEvent(const std::string& /*text*/, std::uint32_t /*category*/) override {}
    WallTime GetTime() const override { return clock.Wall(); }
    bool IsStopping() const override { return false; }

    ManualClock clock;
    std::map<const void*, std::unique_ptr<char[]>> loans;
  };

  // Few enough gigabytes for reservations to exhaust them.
  struct SmallDrives : CFileSystem {
    using CFileSystem::CFileSystem;
    std::optional<DiskSpace> GetDiskSpace(const std::string& /*drive*/) const override {
      return DiskSpace{100ULL << 30, 10ULL << 30};
    }
  };

  static void CheckRecording(const std::string& path) {
    SPsFile file;
    Check(PsFileOpen(file, path) == PsResult::kOk);
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(std::filesystem::file_size(path)));
    for (std::uint32_t n = 0; n < PsFileGetFrameCount(file, kPsWholeRecording); ++n) {
      SPsFrameInfo frame{.stream = kPsWholeRecording, .ordinal = n, .packet_buffer = packet};
      Check(PsFileReadFrame(file, frame) == PsResult::kOk);
    }
  }

  Lender host_;
  SmallDrives file_system_{host_, host_.clock};
  RecorderServices services_{host_, host_.clock, file_system_};

 public:
  StreamList streams{services_};

 private:
  Dispatcher dispatcher_{services_, streams};
  WorkerTimers timers_{services_, streams};
};

}  // namespace brask::tovak
