/*
 * Routes the host callback to the LogCapture made last. The callback is a static function, so it
 * finds its object through `current`, and each object remembers the one before it. They must
 * therefore end in the reverse order of their making.
 */
#include "support/log_capture.h"

#include <utility>

#include "host/callback.h"

namespace brask::tovak {
namespace {

LogCapture* current = nullptr;

}  // namespace

LogCapture::LogCapture(LogLevel threshold) : previous_(current), threshold_(threshold) {
  // Set before the callback is installed, which uses it without a null check.
  current = this;
  SetHostCallback(&Callback);
}

LogCapture::~LogCapture() {
  current = previous_;
  SetHostCallback(previous_ != nullptr ? &Callback : nullptr);
}

std::vector<std::string> LogCapture::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(lines_, {});
}

std::size_t LogCapture::TakeQueries() {
  const std::lock_guard lock(mutex_);
  return std::exchange(queries_, 0);
}

std::int32_t LogCapture::Callback(SHostEventRecord* record, std::uint32_t /*reserved*/) {
  if (record->type == TOVAK_TYPE_QUERY) {
    const std::lock_guard lock(current->mutex_);
    ++current->queries_;
    return static_cast<std::int32_t>(current->threshold_);
  }
  std::string line = std::to_string(record->payload.log.level) + ' ' +
                     std::string(static_cast<const char*>(record->data), record->length);
  // Runs before the lock is taken, so `on_line` may itself call Take.
  if (current->on_line) current->on_line(line);
  const std::lock_guard lock(current->mutex_);
  current->lines_.push_back(std::move(line));
  return 0;
}

}  // namespace brask::tovak
