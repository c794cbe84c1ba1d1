// Frames for a device with a channel of every sort: each is a Header, then its bytes.

#include <cstring>

#include "fuzz/recorder_rig.h"
#include "support/device_xml.h"

namespace brask::tovak {
namespace {

// Copied straight from the input, 16 bytes without padding. A change to the order or width of the
// fields gives every stored input another meaning.
struct Header {
  std::uint32_t seconds;
  std::uint16_t milliseconds;
  std::uint8_t provider;  // The low byte.
  std::uint8_t type;
  std::uint8_t kind;
  std::uint8_t flags;
  std::uint8_t extra_length;
  std::uint8_t length;
  std::uint32_t delay;  // Only the low byte counts. It is cubed, to reach from 1 ms to hours.
};

void Configure(RecorderRig& rig) {
  using namespace xml;
  const std::string untyped = Tag("Channel", "Number='3' Standard='0' Width='0' Height='0'");
  const std::string inputs = Input(0) + Input(1, 1, "", "PreMotion='2000' PostMotion='1000'") +
                             Input(2, 0) + Input(3) + Input(4, 2, Expiration(1, 1));
  const std::string encoders = Encoder(0, Channel(0) + Channel(1) + Channel(2) + untyped +
                                              Channel(4) + AudioChannel(0) + AudioChannel(4)) +
                               Encoder(1, Sequence(1) + Channel(0));
  // The storage settings go first, and both texts travel as configuration messages.
  for (const std::string& text :
       {StorageUpdate("TimeLapse='3000' PreserveExpirationAudioWithVideo='1'"),
        Configuration(inputs, encoders, Input(0) + Input(4))}) {
    rig.Send({.kind = SQueuedMsg::Kind::kConfiguration}, text);
  }
}

// The clock moves before the frame is sent, so timers that fall due in between run first.
// `extra_length` is passed on as it comes and may exceed the media that follows.
void SendFrame(RecorderRig& rig, const Header& header, std::string_view media) {
  const int delay = header.delay & 0xFF;
  // A low byte of 10 waits one second, and 255 waits 16,581,375 ms, over four and a half hours. 0
  // lets no time pass.
  rig.Advance(std::chrono::milliseconds{delay * delay * delay});
  // The upper bytes are fixed, so every frame comes from the one device, while the low byte may
  // also name a channel that was not configured.
  rig.Send({.source = 0x00030100U | header.provider,
            .category = TOVAK_CATEGORY_MEDIA,
            .type = header.type,
            .payload{.seconds = header.seconds,
                     .milliseconds = header.milliseconds,
                     .kind = header.kind,
                     .flags = header.flags,
                     .extra_length = header.extra_length}},
           media);
}

}  // namespace
}  // namespace brask::tovak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brask::tovak;
  // A new rig for each input keeps runs independent. Its destructor makes the last checks, after
  // all frames were sent.
  RecorderRig rig;
  Configure(rig);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (input.size() >= sizeof(Header)) {
    Header header;
    std::memcpy(&header, input.data(), sizeof header);
    // substr stops at the end of the input, so the last frame may be shorter than its header says.
    // The step below therefore uses the size of `media`: with 20 bytes left and a length of 10, it
    // removes 16 + 4.
    const std::string_view media = input.substr(sizeof header, header.length);
    SendFrame(rig, header, media);
    input.remove_prefix(sizeof header + media.size());
  }
  return 0;
}
