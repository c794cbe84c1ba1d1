#include "recorder/events.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "xmlfile/device_tree.h"
#include "xmlfile/element.h"

namespace brask::tovak {
namespace {

using std::chrono::seconds;

struct DeviceEvent {
  int input;
  int source;
  bool open;
  WallTime time;
};

struct Movement {
  std::array<int, 2> start_opcodes;
  int stop_opcode;
};

constexpr std::array<Movement, 3> kMovements{{{{33, 34}, 32}, {{52, 53}, 54}, {{17, 18}, 31}}};

std::optional<DeviceEvent> ReadEvent(const NumberedElement& input) {
  const auto second = Int64Attribute(input.element, "Time");
  const auto millisecond = IntAttribute(input.element, "Milliseconds");
  const auto source = IntAttribute(input.element, "Action");
  const auto record = IntAttribute(input.element, "Record");
  if (input.number < 0 || !second || !millisecond || !source || !record) return std::nullopt;

  // No frame is timed outside this range.
  const auto time = FromEpochSeconds(std::clamp<std::int64_t>(*second, 0, UINT32_MAX));
  return DeviceEvent{input.number, *source, *record != 0,
                     time + std::chrono::milliseconds{*millisecond}};
}

bool BelongsTo(StreamId stream, const DeviceContext& context) {
  return std::cmp_equal(stream.System(), context.system) &&
         std::cmp_equal(stream.Device(), context.device) &&
         std::cmp_equal(stream.Context(), context.context);
}

void ApplyEvent(const DeviceEvent& event, const DeviceContext& context, unsigned first_slot,
                StreamList& streams) {
  for (CRecordStream& stream : streams) {
    if (!BelongsTo(stream.Id(), context)) continue;
    for (unsigned slot = first_slot; slot < first_slot + kVideoSlots; ++slot) {
      if (stream.EffectiveInput(slot) != event.input) continue;
      stream.SetEventWindow(slot, event.source, event.open, event.time);
    }
  }
}

void HandleMedium(const DeviceContext& context, const char* name, unsigned first_slot,
                  StreamList& streams) {
  for (const auto& medium : Children(context.element, name)) {
    for (const auto& input : NumberedChildren(&medium, "Input")) {
      if (const auto event = ReadEvent(input)) ApplyEvent(*event, context, first_slot, streams);
    }
  }
}

}  // namespace

void HandleDeviceEvents(const TiXmlElement& root, StreamList& streams) {
  for (const DeviceContext& context : DeviceContexts(root)) {
    HandleMedium(context, "Video", 0, streams);
    HandleMedium(context, "Audio", kVideoSlots, streams);
  }
}

void PreEventTimes::ApplyEventsConfig(const TiXmlElement& events, StreamList& streams) {
  times_.clear();
  for (const auto& [time, event] : NumberedChildren(&events, "Event", "PreAlarm")) {
    for (const auto& action : Children(event, "Action")) ReadAction(action, seconds{time});
  }
  for (CRecordStream& stream : streams) {
    for (unsigned slot = 0; slot < kSlots; ++slot) {
      const auto input = stream.InputKeyOf(slot);
      stream.SetPreEvent(slot, input ? Of(*input) : seconds{0});
    }
  }
}

void PreEventTimes::ReadAction(const TiXmlElement& action, seconds time) {
  for (const DeviceContext& context : DeviceContexts(action)) {
    for (const auto& input : Inputs(context.element, "Video")) {
      Extend(InputKey::Video(context.Key(), input.number), time);
    }
    for (const auto& input : Inputs(context.element, "Audio")) {
      Extend(InputKey::Audio(context.Key(), input.number), time);
    }
  }
}

void PreEventTimes::Extend(InputKey input, seconds time) {
  if (time > Of(input)) times_[input] = time;
}

seconds PreEventTimes::Of(InputKey input) const {
  const auto entry = times_.find(input);
  return entry != times_.end() ? entry->second : seconds{0};
}

void PtzActivity::HandlePtz(const TiXmlElement& root) {
  for (const auto& ptz : Children(root, "PTZ")) {
    for (const DeviceContext& device : DeviceContexts(ptz)) {
      if (std::string_view(device.element.Value()) != "Device") continue;
      for (const auto& [number, input] : Inputs(device.element, "Video")) {
        const auto opcode = IntAttribute(input, "Opcode");
        if (opcode) ApplyOpcode(InputKey::Video(device.Key(), number), *opcode);
      }
    }
  }
}

void PtzActivity::ApplyOpcode(InputKey input, int opcode) {
  for (std::size_t kind = 0; kind < kMovements.size(); ++kind) {
    if (std::ranges::count(kMovements[kind].start_opcodes, opcode) != 0) {
      moving_[kind].insert(input);
    }
    if (opcode == kMovements[kind].stop_opcode) moving_[kind].erase(input);
  }
}

bool PtzActivity::Marks(ProviderId provider, const CRecordStream& stream) const {
  // Mostly no camera moves, and then no frame needs its input found.
  if (std::ranges::all_of(moving_, [](const auto& inputs) { return inputs.empty(); })) return false;
  const auto slot = stream.SlotOf(provider);
  if (provider.IsAudio() || !slot || stream.EffectiveInput(*slot) < 0) return false;
  const auto input =
      InputKey::Video(DeviceKey::Of(provider).WithoutContext(), stream.EffectiveInput(*slot));
  return std::ranges::any_of(moving_, [&](const auto& inputs) { return inputs.contains(input); });
}

}  // namespace brask::tovak
