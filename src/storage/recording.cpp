#include "storage/recording.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/text.h"
#include "host/log.h"
#include "store/record_file_name.h"

namespace brask::tovak {
namespace {

constexpr unsigned kMinutesPerHour = 60;

bool RemoveAndLog(const std::string& path) {
  const int error = RemovePath(path);
  if (error != 0) {
    Log(LogLevel::kWarning, "remove %s, %d: %s", path.c_str(), error, ErrorText(error).c_str());
  }
  return error == 0;
}

void RemoveEmptyParents(const std::string& drive, std::string path) {
  for (auto slash = path.rfind('/'); slash >= drive.size(); slash = path.rfind('/')) {
    path.resize(slash);
    if (::rmdir(path.c_str()) == 0 || errno == ENOENT) continue;
    if (const int error = errno; error != ENOTEMPTY) {
      Log(LogLevel::kWarning, "remove dir %s, %d: %s", path.c_str(), error,
          ErrorText(error).c_str());
    }
    return;
  }
}

}  // namespace

std::string_view ExtensionOf(std::string_view file_name) {
  return file_name.substr(std::min(file_name.find('.'), file_name.size()));
}

bool IsDataFile(const Directory::Entry& entry) {
  if (entry.type != Directory::Type::kFile || ExtensionOf(entry.name) != kDataExtension) {
    return false;
  }
  const auto minute_second = ParseNumber<unsigned>(entry.name.substr(0, entry.name.find('-')));
  return minute_second && *minute_second / 100 < kMinutesPerHour;
}

std::optional<Recording> ParseRecording(PossibleTimes hour, std::string_view file_name) {
  const SRecordFileName name(file_name);
  if (!name.valid || name.minute >= kMinutesPerHour || name.source == StreamId{}) {
    return std::nullopt;
  }
  return Recording{{hour.earliest + name.SinceHour(), hour.latest + name.SinceHour()}, name.source};
}

int RemovePath(const std::string& path) {
  return std::remove(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

bool remove_recording(const std::string& drive, const std::string& path) {
  const bool data_gone = RemoveAndLog(path);
  const bool index_gone = RemoveAndLog(IndexPathOf(path));
  const bool metadata_gone = RemovePath(MetadataPathOf(path)) == 0;
  if (!data_gone || !index_gone || !metadata_gone) return false;
  RemoveEmptyParents(drive, path);
  return true;
}

}  // namespace brask::tovak
