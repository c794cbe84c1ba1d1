#pragma once

// One recording, as those who delete it see it.

#include <optional>
#include <string>
#include <string_view>

#include "base/directory.h"
#include "base/ids.h"
#include "storage/hours.h"
#include "store/record_tree.h"

namespace brask::tovak {

struct Recording {
  [[nodiscard]] WallSeconds LatestEnd() const { return start.latest + kRecordingSpan; }

  // Around a change of the clocks the two differ, and it may go only when both allow that.
  PossibleTimes start;
  StreamId stream;
};

// From the first '.' on; empty when there is none.
[[nodiscard]] std::string_view ExtensionOf(std::string_view file_name);

// Whether `entry` is a regular file named "<minute and second>-<anything>.ps".
[[nodiscard]] bool IsDataFile(const Directory::Entry& entry);

// What the name of a data file in the hour that begins at `hour` says. Nothing when it leaves the
// time or the stream in doubt; such a file is never deleted.
[[nodiscard]] std::optional<Recording> ParseRecording(PossibleTimes hour,
                                                      std::string_view file_name);

// Removes a file or an empty directory, and answers 0 or the error. It is no error that the worker
// or the sweeper got there first.
[[nodiscard]] int RemovePath(const std::string& path);

// Removes the files of the recording whose data file is `path`, then the directories below `drive`
// that this leaves empty. False when a file stays.
bool remove_recording(const std::string& drive, const std::string& path);

}  // namespace brask::tovak
