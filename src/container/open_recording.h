#pragma once

#include <memory>
#include <optional>

#include "container/reader.h"
#include "container/writer.h"

namespace brask::tovak::ps {

// What an open SPsFile holds.
struct OpenRecording {
  Reader& GetReader() {
    if (!reader) reader = std::make_unique<Reader>(recording);
    return *reader;
  }

  Recording recording;
  std::optional<Writer> writer;
  std::unique_ptr<Reader> reader;  // made by the first read, dropped by a write
};

}  // namespace brask::tovak::ps
