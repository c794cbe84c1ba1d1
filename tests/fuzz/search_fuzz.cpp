// Answers a search request from a small real archive, and checks the order and shape of the posts.

#include <cstdlib>

#include "search/search.h"
#include "support/fake_eventer.h"
#include "support/files.h"
#include "support/recordings.h"
#include "xmlfile/document.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// 26 October 2025, 01:00 UTC, when Central Europe sets its clocks back.
constexpr WallSeconds kChange = FromEpochSeconds(1761440400);

struct Archive {
  Archive() {
    SetTimeZone(kCentralEurope);
    drives.local = {root / "0/", root / "1/"};
    for (const auto opened : {kChange - 1h, kChange - 10s, kChange, kChange + 24h}) {
      WriteRecording(drives.local[0], opened, Footage(opened, 9, {0, 1, 16}));
      WriteRecording(drives.local[1], opened, Footage(opened + 500ms, 5), StreamId{0x10030203});
    }
    const std::string torn = WriteRecording(drives.local[1], kChange, Footage(kChange, 12, {1}));
    std::filesystem::resize_file(torn, kPsDataStart + 200);
  }

  TempDir root;
  TestDrives drives;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

class CheckingHost final : public FakeEventer {
 public:
  std::int32_t PostEvent(SHostEventRecord* post) override {
    Check(!completed_);
    const std::string data(static_cast<const char*>(post->data), post->length);
    if (post->type == TOVAK_TYPE_SEARCH_RESULT) {
      Check(!answered_ && XmlDocument().Parse(data));
      answered_ = true;
    } else if (post->type == TOVAK_TYPE_SEARCH_FRAME) {
      Check(answered_ && (data.empty() || post->payload.frame.media_offset < data.size()));
    }
    completed_ = post->type == TOVAK_TYPE_SEARCH_COMPLETE;
    return 0;
  }

 private:
  bool answered_ = false;
  bool completed_ = false;
};

}  // namespace
}  // namespace brask::tovak

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brask::tovak;
  static const Archive archive;
  static PsReadAheadBlocks blocks;  // kept from search to search, as the module keeps them
  CheckingHost host;
  ExecuteSearch({reinterpret_cast<const char*>(data), size}, 1, archive.drives, host, blocks);
  return 0;
}
