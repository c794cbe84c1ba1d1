#pragma once

// What marks frames for recording beyond the schedule: events and the steering of cameras.

#include <tinyxml.h>

#include <array>
#include <chrono>
#include <map>
#include <set>

#include "recorder/stream_list.h"

namespace brask::tovak {

// Opens and closes event windows as the "Devices" children of a status message's root report.
void HandleDeviceEvents(const TiXmlElement& root, StreamList& streams);

// How long each input keeps unmarked frames, so that an event can still claim them.
class PreEventTimes {
 public:
  // Replaces all times by those of one "Events" element, in the streams too.
  void ApplyEventsConfig(const TiXmlElement& events, StreamList& streams);

  [[nodiscard]] std::chrono::seconds Of(InputKey input) const;

 private:
  void ReadAction(const TiXmlElement& action, std::chrono::seconds time);
  void Extend(InputKey input, std::chrono::seconds time);

  std::map<InputKey, std::chrono::seconds> times_;
};

// The inputs whose cameras are being steered. Contexts play no part in it.
class PtzActivity {
 public:
  void HandlePtz(const TiXmlElement& root);

  // Whether the video that `stream` takes from `provider` is of such an input.
  [[nodiscard]] bool Marks(ProviderId provider, const CRecordStream& stream) const;

 private:
  void ApplyOpcode(InputKey input, int opcode);

  // Three kinds of movement start and stop independently.
  std::array<std::set<InputKey>, 3> moving_;
};

}  // namespace brask::tovak
