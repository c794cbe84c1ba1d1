#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>

namespace standin {

// The command line of tovak-host.
struct Options {
  std::filesystem::path directory = "tovak-demo";
  int cameras = 4;
  int seconds = 8;
  int log_threshold = 50;
  bool help = false;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

extern const char* const kHelp;

// Throws UsageError.
Options ParseOptions(std::span<char*> arguments);

}  // namespace standin
