#pragma once

// Brings the record streams into line with the configuration and the storage settings.

#include "recorder/device_config.h"
#include "recorder/events.h"
#include "recorder/stream_list.h"

namespace brask::tovak {

// Replaces the streams, the retention rules and the reported inputs of one system. The stream of a
// running encoder keeps its recording, its inputs and its cached frames.
void ConfigureDevices(const SystemConfig& system, const PreEventTimes& pre_event_times,
                      StreamList& streams, RecorderServices& services);

void RefreshTimeLapse(StreamList& streams, const CFileSystem& file_system);

// Moves the audio of each single input into its stream, or back to that stream's parent.
void RefreshAudioLinks(StreamList& streams, bool audio_with_video);

}  // namespace brask::tovak
