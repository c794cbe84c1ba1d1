#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/frame.h"
#include "tools/host/ledger.h"
#include "tools/host/module.h"

namespace standin {

struct LogLine {
  int level;
  std::string text;
};

struct XmlPost {
  std::uint32_t category;
  std::string text;
};

struct SearchAnswer {
  std::optional<std::string> result;
  std::vector<Frame> frames;  // An unreadable frame arrives without media.
  bool completed = false;
};

// A recording server reduced to what the module needs: it lends buffers, keeps book of them and
// collects what is posted. One at a time per process; between Open and Close, safe on any thread.
class Host {
 public:
  using PostHandler = std::function<std::int32_t(const SHostEventRecord&)>;

  struct Options {
    std::string module_path = TOVAK_LIBRARY;
    int log_threshold = 25;
    // Sees every post first, on the posting thread. A nonzero answer refuses an XML post.
    PostHandler observer;
  };

  static constexpr std::uint32_t kRequester = 0x00210001;

  // Loads the module.
  explicit Host(Options options);
  ~Host();

  void Open() const { module_.Open(); }
  void Close() const { module_.Close(); }
  void Unload() const { module_.Unload(); }

  // Each answers whether the module queued the message.
  bool Configure(std::string_view xml, std::uint32_t code = TOVAK_IOCTL_CONFIGURE);
  bool SendStatus(std::string_view xml, std::uint32_t category = TOVAK_CATEGORY_STATUS);
  bool SendFrame(Frame frame, std::uint32_t type = 0);
  // Without a copy: `media` must stay alive until it comes back.
  bool LendFrame(const FrameHeader& header, std::span<const std::uint8_t> media);

  // Returns when the worker has handled all that was sent and has run the timers that were due.
  void Sync();

  // Runs a search on this thread and collects its answer, or passes each of its posts to
  // `handler`, whose nonzero answer cancels.
  SearchAnswer Search(std::string_view xml, std::uint32_t requester = kRequester);
  void Search(std::string_view xml, std::uint32_t requester, const PostHandler& handler);

  // What was posted since the last call.
  std::vector<LogLine> TakeLog();
  std::vector<XmlPost> TakeXml();

  Ledger& Loans() { return ledger_; }
  const Module& Exports() const { return module_; }

 private:
  static std::int32_t Callback(SHostEventRecord* record, std::uint32_t reserved);
  std::int32_t Receive(const SHostEventRecord& record);
  bool Ioctl(std::uint32_t code, const void* text, std::size_t length);
  bool Write(const SHostEventRecord& record);

  const Options options_;
  Module module_;
  Ledger ledger_;
  std::mutex posts_mutex_;
  std::vector<LogLine> log_;
  std::vector<XmlPost> xml_;
};

// The text that a post carries.
std::string_view TextOf(const SHostEventRecord& record);

// The frame that a playback post carries.
Frame FrameOf(const SHostEventRecord& record);

}  // namespace standin
