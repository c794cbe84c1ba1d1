/*
 * Plays the server's side towards the loaded module. Messages and frames are entered in the ledger
 * as loans before the module sees them, and a loan ends with a hand-back post, or at once if the
 * module did not queue the message. Posts enter through Callback and go to Receive, which sorts
 * them by category into the ledger, the handler of the running search, the log or the XML posts.
 * Searches take no loan, as their text is only passed for the length of the call.
 */
#include "tools/host/host.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

constexpr std::uint32_t kStatusSource = 0x00200000;

// The callback carries no context. A search posts on the thread that asked for it.
Host* current_host = nullptr;
// One per thread, so searches on several threads keep their handlers apart. Null outside a search.
thread_local const Host::PostHandler* search_handler = nullptr;

SHostEventRecord MakeRecord(std::uint32_t source, std::uint32_t category, const void* data,
                            std::size_t length) {
  return {.size = sizeof(SHostEventRecord),
          .version = TOVAK_RECORD_VERSION,
          .length = static_cast<std::uint32_t>(length),
          .data = data,
          .source = source,
          .category = category};
}

// Splits the time into seconds and a remainder, which FrameOf joins again: 5250 ms becomes 5 and
// 250.
SHostEventRecord MakeFrameRecord(const FrameHeader& header, const void* data, std::size_t length) {
  SHostEventRecord record = MakeRecord(header.provider, TOVAK_CATEGORY_MEDIA, data, length);
  record.payload.frame = {.size = TOVAK_PAYLOAD_SIZE,
                          .version = TOVAK_RECORD_VERSION,
                          .seconds = static_cast<std::uint32_t>(header.time_ms / 1000),
                          .milliseconds = static_cast<std::uint16_t>(header.time_ms % 1000),
                          .kind = header.kind,
                          .flags = header.flags};
  return record;
}

}  // namespace

Host::Host(Options options) : options_(std::move(options)), module_(options_.module_path) {
  if (current_host != nullptr) throw std::logic_error("a process has one host at a time");
  // Must be set before Load hands over the callback, which dereferences it.
  current_host = this;
  SHostInfo host{.callback = &Callback};
  SPluginInfo plugin{};
  module_.Load(&host, &plugin);
}

// The members outlive this body, so the ledger can still take buffers back while the module
// closes, and Callback still finds its host.
Host::~Host() {
  Close();
  Unload();
  current_host = nullptr;
}

bool Host::Configure(std::string_view xml, std::uint32_t code) {
  // Lends a copy, so the caller's text may go as soon as this returns. The copy has no terminating
  // zero; the length travels beside it.
  return Ioctl(code, ledger_.Lend(Bytes(xml.begin(), xml.end())), xml.size());
}

bool Host::SendStatus(std::string_view xml, std::uint32_t category) {
  const void* text = ledger_.Lend(Bytes(xml.begin(), xml.end()));
  return Write(MakeRecord(kStatusSource, category, text, xml.size()));
}

bool Host::SendFrame(Frame frame, std::uint32_t type) {
  // Read first, because lending moves the media out of the frame.
  const std::size_t length = frame.media.size();
  SHostEventRecord record = MakeFrameRecord(frame, ledger_.Lend(std::move(frame.media)), length);
  record.type = type;
  SFrameInfo& info = record.payload.frame;
  // Extra bytes beyond the room in the record are cut off.
  info.extra_length = static_cast<std::uint8_t>(std::min(frame.extra.size(), sizeof info.extra));
  std::copy_n(frame.extra.begin(), info.extra_length, info.extra);
  return Write(record);
}

bool Host::LendFrame(const FrameHeader& header, std::span<const std::uint8_t> media) {
  ledger_.Lend(media.data());
  return Write(MakeFrameRecord(header, media.data(), media.size()));
}

// The timers run after a message, so they are done when the one after it comes back.
void Host::Sync() {
  // Both rounds lend this one address, so its count reaches zero only when both messages are back.
  // The array is on the stack and must not go out of scope earlier, hence the wait at the end.
  const char text[] = "<Qarv/>";
  for (int round = 0; round < 2; ++round) {
    ledger_.Lend(text);
    Ioctl(TOVAK_IOCTL_TEXT, text, sizeof text - 1);
  }
  ledger_.WaitFor(text);
}

bool Host::Ioctl(std::uint32_t code, const void* text, std::size_t length) {
  SHostIoctlIn in{.code = code,
                  .length = static_cast<std::uint32_t>(length),
                  .text = static_cast<const char*>(text)};
  SHostResult result{};
  module_.IOCTL(&in, &result);
  // A refused message ends its loan here. The loan was made before the call because a queued one
  // may come back on another thread before the call returns.
  if (result.ioctl_queued == 0) ledger_.TakeBack(text);
  return result.ioctl_queued != 0;
}

bool Host::Write(const SHostEventRecord& record) {
  SHostFrameIn in{.record = record};
  SHostResult result{};
  module_.Write(&in, &result);
  if (result.write_queued == 0) ledger_.TakeBack(record.data);
  return result.write_queued != 0;
}

SearchAnswer Host::Search(std::string_view xml, std::uint32_t requester) {
  SearchAnswer answer;
  // Posts of other types are ignored, and 0 lets the search go on.
  Search(xml, requester, [&](const SHostEventRecord& record) {
    if (record.type == TOVAK_TYPE_SEARCH_RESULT) answer.result = TextOf(record);
    if (record.type == TOVAK_TYPE_SEARCH_FRAME) answer.frames.push_back(FrameOf(record));
    if (record.type == TOVAK_TYPE_SEARCH_COMPLETE) answer.completed = true;
    return 0;
  });
  return answer;
}

void Host::Search(std::string_view xml, std::uint32_t requester, const PostHandler& handler) {
  SHostReadIn in{
      .length = static_cast<std::uint32_t>(xml.size()), .text = xml.data(), .requester = requester};
  // Points at the caller's handler, which is valid only during Read, so it is cleared right after.
  search_handler = &handler;
  module_.Read(&in);
  search_handler = nullptr;
}

std::vector<LogLine> Host::TakeLog() {
  const std::lock_guard lock(posts_mutex_);
  // Leaves an empty list behind under the lock, so each line is handed out once.
  return std::exchange(log_, {});
}

std::vector<XmlPost> Host::TakeXml() {
  const std::lock_guard lock(posts_mutex_);
  return std::exchange(xml_, {});
}

std::int32_t Host::Callback(SHostEventRecord* record, std::uint32_t /*reserved*/) {
  return current_host->Receive(*record);
}

std::int32_t Host::Receive(const SHostEventRecord& record) {
  // The observer's answer counts only for posts in the default branch. It runs without the lock,
  // so it may call TakeLog or TakeXml.
  const std::int32_t verdict = options_.observer ? options_.observer(record) : 0;
  switch (record.category) {
    case TOVAK_CATEGORY_HAND_BACK:
      ledger_.TakeBack(record.data);
      return 0;
    case TOVAK_CATEGORY_MEDIA:
    case TOVAK_CATEGORY_SEARCH_PROGRESS:
      return search_handler != nullptr ? (*search_handler)(record) : 0;
    case TOVAK_CATEGORY_LOG: {
      // The module asks for the threshold here; the return value is the answer and nothing is
      // logged.
      if (record.type == TOVAK_TYPE_QUERY) return options_.log_threshold;
      const std::lock_guard lock(posts_mutex_);
      log_.push_back({record.payload.log.level, std::string(TextOf(record))});
      return 0;
    }
    default: {
      const std::lock_guard lock(posts_mutex_);
      xml_.push_back({record.category, std::string(TextOf(record))});
      return verdict;
    }
  }
}

std::string_view TextOf(const SHostEventRecord& record) {
  // Only a view of the post's own memory, which is why Receive copies it into a string.
  return {static_cast<const char*>(record.data), record.length};
}

Frame FrameOf(const SHostEventRecord& record) {
  const SFrameInfo& info = record.payload.frame;
  const auto* packet = static_cast<const std::uint8_t*>(record.data);
  return {
      {record.source, std::int64_t{info.seconds} * 1000 + info.milliseconds, info.kind, info.flags},
      Bytes(packet + std::min(info.media_offset, record.length), packet + record.length),
      Bytes(info.extra, info.extra + info.extra_length)};
}

}  // namespace standin
