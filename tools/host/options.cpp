/*
 * Turns the command line into Options. ParseOptions cuts it into pairs of option and value, and
 * Apply checks each value and stores it over the default. A bad option or value throws UsageError,
 * and a repeated option keeps its last value.
 */
#include "tools/host/options.h"

#include <charconv>
#include <string>
#include <utility>

namespace standin {
namespace {

int Number(const std::string& option, const std::string& text, int most) {
  int value = 0;
  const char* const end = text.data() + text.size();
  // Text after the digits stops the parse before the end. Empty or overflowing text leaves `value`
  // at 0, which the lower bound rejects.
  if (std::from_chars(text.data(), end, value).ptr != end || value < 1 || value > most) {
    throw UsageError(option + " takes a number from 1 to " + std::to_string(most));
  }
  return value;
}

int LogThreshold(const std::string& name) {
  constexpr std::pair<const char*, int> kLevels[] = {
      {"trace", 0}, {"info", 25}, {"warning", 50}, {"error", 75}, {"severe", 100}};
  // Names must match exactly, in lower case.
  for (const auto& [level, threshold] : kLevels) {
    if (name == level) return threshold;
  }
  throw UsageError("--log-level takes trace, info, warning, error or severe");
}

void Apply(const std::string& option, const std::string& value, Options& options) {
  if (option == "--directory") {
    if (value.empty()) throw UsageError("--directory takes a path");
    options.directory = value;
  } else if (option == "--cameras") {
    options.cameras = Number(option, value, 64);
  } else if (option == "--seconds") {
    options.seconds = Number(option, value, 3600);
  } else if (option == "--log-level") {
    options.log_threshold = LogThreshold(value);
  } else {
    throw UsageError("unknown option " + option);
  }
}

}  // namespace

const char* const kHelp = R"(usage: tovak-host [OPTION]...

Loads the TOVAK module as a recording server would, records generated cameras, searches the
recordings, plays a span back and checks it against what was sent.

  --directory PATH   where recordings and settings go (default: tovak-demo). Its file system
                     needs 1 GB free for each camera, and one more
  --cameras N        1 to 64 (default: 4). Every second one records on motion only
  --seconds N        how long to record, 1 to 3600 (default: 8)
  --log-level LEVEL  show the module's log from trace, info, warning (default), error or severe
  --help             show this text
)";

Options ParseOptions(std::span<char*> arguments) {
  Options options;
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string word = *next++;
    if (word == "--help" || word == "-h") {
      // Parsing goes on, so a wrong option after this one is still an error.
      options.help = true;
    } else if (const auto equals = word.find('='); equals != std::string::npos) {
      // Splits at the first equals sign only: `--directory=a=b` gives the path `a=b`.
      Apply(word.substr(0, equals), word.substr(equals + 1), options);
    } else {
      // The next word is the value, whatever it looks like. If there is none, the empty text makes
      // Apply complain.
      Apply(word, next != arguments.end() ? *next++ : "", options);
    }
  }
  return options;
}

}  // namespace standin
