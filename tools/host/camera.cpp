/*
 * Builds the XML and the media frames that a simulated host sends on behalf of a list of cameras.
 * Configuration and search share one path: DevicesXml groups the cameras by system and then by
 * device, and a function passed to it fills in each device. The text is put together from the
 * inside out by Element and Attribute. Grouping joins neighbours only, so cameras of one system
 * and device must stand side by side in the list.
 */
#include "tools/host/camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

using Cameras = std::span<const Camera>;

std::string Attribute(const char* name, std::int64_t value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + '"';
}

// Nothing is escaped, and `attributes` must bring its own leading space, as Attribute does.
std::string Element(const std::string& name, const std::string& attributes,
                    const std::string& content = "") {
  return '<' + name + attributes + '>' + content + "</" + name + '>';
}

// Joins what `describe` says of each run of cameras that agree in `field`.
template <class Describe>
std::string ForEachRun(Cameras cameras, std::uint32_t Camera::*field, Describe describe) {
  std::string xml;
  while (!cameras.empty()) {
    const auto differs = [&](const Camera& other) { return other.*field != cameras[0].*field; };
    // At least 1, since the first camera agrees with itself; so the loop ends and `describe` can
    // rely on run[0]. Devices 1, 1, 2 make two runs, but 1, 2, 1 make three.
    const auto length = std::ranges::find_if(cameras, differs) - cameras.begin();
    xml += describe(cameras.first(length));
    cameras = cameras.subspan(length);
  }
  return xml;
}

std::string DevicesXml(Cameras cameras, std::string (*device_content)(Cameras)) {
  const auto device = [&](Cameras run) {
    return Element("Device", Attribute("Number", run[0].device), device_content(run));
  };
  return ForEachRun(cameras, &Camera::system, [&](Cameras run) {
    return Element("Devices", Attribute("ID", run[0].system),
                   ForEachRun(run, &Camera::device, device));
  });
}

std::string ScheduleXml(const Camera& camera) {
  // One entry spans the whole week: 7 times 24 hours, counted from 0 to 167.
  std::string content = Element("Entry", R"( FirstHour="0" LastHour="167")" +
                                             Attribute("Record", static_cast<int>(camera.mode)));
  // The sign picks the type: 7 gives type 1 with 7 days, -2 gives type 2 with 2 days, and 0 leaves
  // the element out.
  if (const int days = camera.retention_days; days != 0) {
    content +=
        Element("Expiration", Attribute("Type", days > 0 ? 1 : 2) + Attribute("Days", abs(days)));
  }
  return Element("Schedule", "", content);
}

std::string ConfiguredDevice(Cameras cameras) {
  std::string inputs;
  std::string channels;
  // Inputs and channels end up in separate branches, so one pass fills two strings; the shared
  // number ties each channel to its input.
  for (const Camera& camera : cameras) {
    const std::string number = Attribute("Number", camera.input);
    const std::string name = std::to_string(camera.device) + '.' + std::to_string(camera.input);
    inputs += Element("Input", number + " Name=\"Camera " + name + '"', ScheduleXml(camera));
    channels += Element("Channel", number + R"( Standard="155" Width="1280" Height="720")");
  }
  return Element("Video", "", inputs) +
         Element("Codec", "", Element("Encoder", Attribute("Number", 0), channels));
}

std::string SearchedDevice(Cameras cameras) {
  std::string inputs;
  for (const Camera& camera : cameras)
    inputs += Element("Input", Attribute("Number", camera.input));
  return Element("Video", "", inputs);
}

}  // namespace

Frame Camera::MakeFrame(std::int64_t time_ms, std::uint8_t kind, std::size_t size,
                        std::uint8_t flags) const {
  Frame frame{{Provider(), time_ms, kind, flags}, Bytes(size)};
  // Seeded by provider and time alone, so the same camera, time and size give the same bytes on
  // every run, and a mix-up of frames shows in their media.
  std::uint64_t noise = std::uint64_t{Provider()} << 40 ^ static_cast<std::uint64_t>(time_ms);
  for (std::size_t at = 0; at < size; at += sizeof noise) {
    noise = noise * 6364136223846793005U + 1442695040888963407U;
    // The last copy is cut to what is left: 99 bytes take twelve full steps of 8 and then 3 bytes.
    std::memcpy(&frame.media[at], &noise, std::min(sizeof noise, size - at));
  }
  return frame;
}

std::string ConfigurationXml(Cameras cameras) {
  return Element("Qarv", "", DevicesXml(cameras, ConfiguredDevice));
}

std::string SearchXml(SearchType type, Cameras cameras, std::int64_t start, std::int64_t end,
                      int resolution) {
  return Element("Qarv",
                 Attribute("Type", static_cast<int>(type)) + Attribute("Start", start) +
                     Attribute("End", end) + Attribute("Resolution", resolution),
                 DevicesXml(cameras, SearchedDevice));
}

}  // namespace standin
