/*
 * Builds the host's XML messages as strings, from the inside out. Set writes one attribute, Tag
 * wraps attributes and content into an element, and the other functions nest these into inputs,
 * encoders and whole messages. Parts sorts content into video, audio and codec sections, Devices
 * puts it under the fixed system and device, and Message adds the root element. Text goes in
 * unescaped, so callers pass only what is valid inside XML.
 */
#pragma once

// Pieces of the host's messages about device 1 of system 0x00030000.

#include <string>

namespace brask::tovak::xml {

// The space after the name is written even without attributes, and the closing tag even without
// content: Tag("Video", "") gives "<Video ></Video>", which XML allows.
inline std::string Tag(const std::string& name, const std::string& attributes,
                       const std::string& content = "") {
  return '<' + name + ' ' + attributes + '>' + content + "</" + name + '>';
}

// The trailing space lets calls be joined with +, as in "Type='1' Days='7' ". A bool argument
// becomes 0 or 1.
inline std::string Set(const std::string& name, long long value) {
  return name + "='" + std::to_string(value) + "' ";
}

inline std::string Expiration(int type, int days) {
  return Tag("Expiration", Set("Type", type) + Set("Days", days));
}

// Named "in<number>", with the record mode `mode` all week.
inline std::string Input(int number, int mode = 2, const std::string& expiration = "",
                         const std::string& motion = "") {
  // One entry covers the week, since 7 x 24 hours are numbered 0 to 167.
  const std::string entry = Tag("Entry", "FirstHour='0' LastHour='167' " + Set("Record", mode));
  return Tag("Input", Set("Number", number) + "Name='in" + std::to_string(number) + "'",
             Tag("Motion", motion) + Tag("Schedule", "", entry + expiration));
}

inline std::string Channel(int number) {
  return Tag("Channel", Set("Number", number) + "Standard='155' Width='1280' Height='720'");
}

inline std::string AudioChannel(int number) {
  return Tag("AudioChannel",
             Set("Number", number) + "Standard='256' SampleRate='8000' BufSizeSamples='320'");
}

// Count comes from the caller, not from the number of pairs, so a sequence can have positions
// without an entry.
inline std::string Sequence(int count, std::initializer_list<std::pair<int, int>> inputs = {}) {
  std::string entries;
  for (const auto& [position, input] : inputs) {
    entries += Tag("Entry", Set("Position", position) + Set("Input", input) + "Page='0'");
  }
  return Tag("Sequence", Set("Count", count), entries);
}

inline std::string Encoder(int number, const std::string& content, bool running = false) {
  return Tag("Encoder", Set("Number", number) + Set("Running", running), content);
}

// The content of a "Device" or a "Context".
inline std::string Parts(const std::string& video, const std::string& encoders = "",
                         const std::string& audio = "") {
  return Tag("Video", "", video) + Tag("Audio", "", audio) + Tag("Codec", "", encoders);
}

inline std::string Devices(const std::string& content) {
  // 196608 is 0x00030000 in decimal.
  return Tag("Devices", "ID='196608'", Tag("Device", "Number='1'", content));
}

inline std::string Message(const std::string& content) { return Tag("Qarv", "", content); }

inline std::string Configuration(const std::string& video, const std::string& encoders,
                                 const std::string& audio = "") {
  return Message(Devices(Parts(video, encoders, audio)));
}

inline std::string StorageUpdate(const std::string& attributes, const std::string& content = "") {
  return Tag("Qarv", "Delta='1'", Tag("Storage", "ID='327680' " + attributes, content));
}

// An event with that pre-event time, which acts on the inputs in `parts`.
inline std::string Event(int seconds, const std::string& parts) {
  return Tag("Event", Set("PreAlarm", seconds), Tag("Action", "", Devices(parts)));
}

inline std::string RecordEvent(int input, int source, bool record, long long time_ms) {
  // Splits the time into whole seconds and the rest: 1748858400500 gives Time='1748858400' and
  // Milliseconds='500'.
  return Tag("Input", Set("Number", input) + Set("Action", source) + Set("Record", record) +
                          Set("Time", time_ms / 1000) + Set("Milliseconds", time_ms % 1000));
}

inline std::string Ptz(int input, int opcode) {
  return Message(
      Tag("PTZ", "", Devices(Parts(Tag("Input", Set("Number", input) + Set("Opcode", opcode))))));
}

}  // namespace brask::tovak::xml
