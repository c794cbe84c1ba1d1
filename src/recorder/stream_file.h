#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "container/ps_file.h"
#include "recorder/services.h"
#include "recorder/stream_channel.h"

namespace brask::tovak {

// The recording that a stream writes to: one at a time, and none until there is something to
// write. An open recording holds a reservation under its path, which also shields it from deletion.
class StreamFile {
 public:
  StreamFile(StreamId id, RecorderServices& services) : id_(id), services_(services) {}

  // Opens a recording unless one is open. A failure is logged once, however long it lasts.
  void StartFile(std::uint8_t kind_byte, const StreamChannels& channels);

  // Writes frames of one slot in one run, and answers how many of them are now in the recording,
  // with the error that ended the run early; none is written while no recording is open. After an
  // error the caller hands back the frames written and then gives the recording up with
  // CloseAfterError, in the order in which the host is to hear of them.
  [[nodiscard]] SPsRunResult WriteFramesToFile(unsigned slot, const SStreamChannel& channel,
                                               std::span<const SCachedFrame> frames);
  void CloseAfterError(PsResult error);

  void RollIfOld();
  void CloseFile();

 private:
  std::string ChooseVolume();
  void OpenFile(const std::string& volume, std::uint8_t kind_byte, const StreamChannels& channels);
  void MarkRecording(std::span<const SCachedFrame> written);
  // Answers the path of the recording that it closed.
  std::string Release();

  const StreamId id_;
  RecorderServices& services_;
  SPsFile file_;
  std::string path_;
  SteadyTime opened_;
  bool volume_failing_ = false;
  bool start_failing_ = false;
};

}  // namespace brask::tovak
