#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>

#include "system/default_stack.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using standin::Camera;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

using Lifecycle = SystemTest;

TEST_F(Lifecycle, ExportsDoNothingBeforeLoadOrWithoutRecords) {
  const standin::Module module;
  SHostIoctlIn ioctl{.code = TOVAK_IOCTL_CONFIGURE, .length = 7, .text = "<Qarv/>"};
  SHostFrameIn frame{};
  SHostResult result{.ioctl_queued = 7, .write_queued = 7};
  EXPECT_EQ(module.Load(nullptr, nullptr) | module.Open() | module.IOCTL(&ioctl, &result) |
                module.Write(&frame, &result) | module.Close() | module.Unload(),
            0);

  std::atomic<int> search_posts = 0;  // The worker posts too.
  Start({.observer = [&](const SHostEventRecord& record) {
    if (record.category == TOVAK_CATEGORY_MEDIA) ++search_posts;
    return 0;
  }});
  EXPECT_EQ(module.IOCTL(nullptr, &result) | module.IOCTL(&ioctl, nullptr) |
                module.Write(nullptr, &result) | module.Write(&frame, nullptr) |
                module.Read(nullptr),
            0);
  // A request of no length is no search: not even its completion is posted.
  SHostReadIn empty{.text = "<Qarv/>", .requester = standin::Host::kRequester};
  module.Read(&empty);
  EXPECT_EQ(search_posts, 0);

  // A length without a text is read as no text, and what was lent still goes back.
  SHostIoctlIn no_text{.code = TOVAK_IOCTL_CONFIGURE, .length = 7};
  SHostFrameIn no_status{.record = {.length = 7, .category = TOVAK_CATEGORY_STATUS}};
  SHostResult queued{};
  TakeLog();
  host->Loans().Lend(nullptr);
  host->Loans().Lend(nullptr);
  module.IOCTL(&no_text, &queued);
  module.Write(&no_status, &queued);
  EXPECT_EQ(queued.ioctl_queued + queued.write_queued, 2U);
  SHostReadIn no_search{.length = 7, .requester = standin::Host::kRequester};
  module.Read(&no_search);
  host->Sync();
  EXPECT_THAT(TakeLog(), ElementsAre("50 skipping msg - Bad XML", "50 skipping msg - Bad XML"));

  // Ignored as well: the module's own posts, unknown codes and empty texts.
  frame.record.source = TOVAK_MODULE_ID;
  module.Write(&frame, &result);
  for (SHostIoctlIn ignored : {SHostIoctlIn{.code = 1, .length = 7, .text = "<Qarv/>"},
                               SHostIoctlIn{.code = TOVAK_IOCTL_CONFIGURE, .text = ""}}) {
    module.IOCTL(&ignored, &result);
  }
  EXPECT_EQ(result.ioctl_queued, 7U);
  EXPECT_EQ(result.write_queued, 7U);

  // Once stopping, a refusal is written over whatever the record held.
  host->Close();
  frame.record.source = 0;
  module.IOCTL(&ioctl, &result);
  module.Write(&frame, &result);
  EXPECT_EQ(result.ioctl_queued, 0U);
  EXPECT_EQ(result.write_queued, 0U);
}

TEST_F(Lifecycle, LoadWritesOnlyItsOwnWordsOfTheDescription) {
  const standin::Module module;
  SHostInfo info{};
  SPluginInfo plugin;
  std::memset(&plugin, 'x', sizeof plugin);
  module.Load(&info, &plugin);
  module.Open();  // Without a callback, nothing is posted.
  module.Unload();

  using namespace std::string_literals;
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(&plugin), sizeof plugin),
      "xxxxxxxx\0\0\5\0\x6C\0\0\6\x84\0\0\6\x10\0\0\2\x10\0\0\2"s + std::string(26, 'x') + "\1\1");
}

std::ptrdiff_t CountThreads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return std::distance(begin(tasks), end(tasks));
}

TEST_F(Lifecycle, OnlyOpenStartsThreads) {
  const standin::Module module;
  SHostInfo info{};
  SPluginInfo plugin{};
  const std::ptrdiff_t before = CountThreads();
  module.Load(&info, &plugin);
  EXPECT_EQ(CountThreads(), before);
  module.Open();
  EXPECT_GT(CountThreads(), before);
  module.Unload();
}

TEST_F(Lifecycle, OpenPostsTheModuleVersionFirstAndLogsARefusal) {
  std::optional<SHostEventRecord> first;
  Start({.observer = [&](const SHostEventRecord& record) {
    if (first) return 0;
    first = record;
    return 9;
  }});

  EXPECT_EQ(TakeXml().front(), R"(<?xml ?><Qarv Delta="0"><Modules><Module Name="TOVAK" )"
                               R"(ID="327680" Version="26.0.1.0" /></Modules></Qarv>)");
  EXPECT_THAT((std::array<std::size_t, 6>{first->size, first->version, first->source, first->target,
                                          first->category, first->type}),
              ElementsAre(sizeof(SHostEventRecord), 1, 0x00050000, 0, 256, 0x01000010));
  EXPECT_THAT(TakeLog(), Contains("75 xml event ret 9").Times(1));
  Stop();
}

TEST_F(Lifecycle, UnusableTextsAreLoggedAndHandedBack) {
  Start();
  TakeLog();
  std::string deep = "<Qarv>";
  for (int level = 0; level < 200'000; ++level) deep += "<a>";

  host->SendStatus("not XML");
  host->SendStatus("<Other/>");
  host->SendStatus("<Other/><Qarv/>");
  host->SendStatus(deep);
  host->Configure("<Qarv><Cases>");
  EXPECT_THAT(TakeLog(),
              ElementsAre("50 skipping msg - Bad XML", "50 skipping msg - Qarv is not root element",
                          "50 skipping msg - Bad XML", "50 skipping msg - Bad XML"));
}

// A host written in C++ may throw from its callback; the export it called returns all the same.
TEST_F(Lifecycle, WhatTheCallbackThrowsStaysInTheModule) {
  Start({.observer = [](const SHostEventRecord& record) {
    if (record.category == TOVAK_CATEGORY_MEDIA) throw std::runtime_error("host fault");
    return 0;
  }});
  const Camera camera{.device = 0};
  const std::string search = SearchXml(standin::SearchType::kSummary, {&camera, 1},
                                       NowMs() / 1000 - 10, NowMs() / 1000 + 10);
  SHostReadIn in{.length = static_cast<std::uint32_t>(search.size()),
                 .text = search.data(),
                 .requester = standin::Host::kRequester};
  TakeLog();
  EXPECT_EQ(host->Exports().Read(&in), 0);
  EXPECT_THAT(TakeLog(), Contains("75 Read failed - host fault"));
}

// The host calls Open once, so a throw at its first post must not keep the worker from starting.
TEST_F(Lifecycle, OpenStartsTheWorkerWhateverTheCallbackThrows) {
  std::atomic<bool> first = true;
  host.emplace(standin::Host::Options{.observer = [&](const SHostEventRecord&) {
    if (first.exchange(false)) throw std::runtime_error("host fault");
    return 0;
  }});
  const std::ptrdiff_t before = CountThreads();
  host->Open();
  if (CountThreads() == before) {
    host.reset();  // Waiting for a worker that never started would never end.
    FAIL() << "no worker";
  }
  EXPECT_THAT(TakeLog(), Contains("75 Module version failed - host fault"));
  Stop();
}

// A process that has run out of threads: whatever the module could never work on stays the host's,
// rather than waiting in the queue until Unload.
TEST_F(Lifecycle, OpenThatCannotStartTheWorkerRefusesWhatItWouldNeverTake) {
  host.emplace(standin::Host::Options{});
  {
    // More than either word size's address space holds.
    const DefaultStack beyond_any_address_space(
        sizeof(std::size_t) == 8 ? static_cast<std::size_t>(std::uint64_t{1} << 48) : 0xF0000000);
    ASSERT_TRUE(beyond_any_address_space.IsSet());
    host->Open();
  }
  const Camera camera{.device = 0};
  EXPECT_FALSE(host->Configure(standin::ConfigurationXml({&camera, 1})));
  EXPECT_FALSE(host->SendFrame(camera.MakeFrame(NowMs(), TOVAK_FRAME_I, 99)));
  EXPECT_THAT(host->Loans().Outstanding(), 0U);
  std::vector<std::string> log;
  for (auto& line : host->TakeLog()) log.push_back(std::to_string(line.level) + ' ' + line.text);
  EXPECT_THAT(log, Contains(testing::StartsWith("75 Starting the worker failed - ")));
  host->Close();
  Stop();
}

// A host may call in from its callback while Unload hands back what was cached. The module is
// gone from the first moment of Unload, so such a call does nothing, and touches nothing freed.
TEST_F(Lifecycle, ACallFromACallbackDuringUnloadFindsNoModule) {
  const Camera camera{.device = 0};
  bool unloading = false;
  bool nested = false;
  int nested_calls = 0;
  std::vector<std::uint32_t> nested_posts;
  const std::string search = SearchXml(standin::SearchType::kVideo, {&camera, 1},
                                       NowMs() / 1000 - 10, NowMs() / 1000 + 10);
  Start({.observer = [&](const SHostEventRecord& record) {
    if (nested) {
      nested_posts.push_back(record.category);
    } else if (unloading && record.category == TOVAK_CATEGORY_HAND_BACK) {
      nested = true;
      ++nested_calls;
      SHostReadIn in{.length = static_cast<std::uint32_t>(search.size()),
                     .text = search.data(),
                     .requester = standin::Host::kRequester};
      host->Exports().Read(&in);
      nested = false;
    }
    return 0;
  }});
  host->Configure(standin::ConfigurationXml({&camera, 1}));
  // The first group is written once the second begins, whose P-frame stays cached.
  for (const int n : {0, 1, 2, 3}) {
    host->SendFrame(camera.MakeFrame(NowMs() + 40 * n, n % 2 ? TOVAK_FRAME_P : TOVAK_FRAME_I, 99));
  }
  host->Search(search);  // So that playback has made its read-ahead blocks.
  host->Sync();
  host->Close();
  unloading = true;
  host->Unload();
  unloading = false;
  EXPECT_GT(nested_calls, 0);
  EXPECT_THAT(nested_posts, IsEmpty());
  Stop();
}

// Senders run into Close; the second life ends without it. The fixture checks the buffers.
TEST_F(Lifecycle, EveryBufferComesBackOnceInEachOfTwoLives) {
  for (const bool with_close : {true, false}) {
    Start({.log_threshold = 101});
    std::vector<std::jthread> senders;
    for (std::uint32_t device = 0; device < 4; ++device) {
      senders.emplace_back([this, with_close, camera = Camera{.device = device}] {
        for (int n = 0; n < 300; ++n) {
          if (n % 100 == 0) host->Configure(standin::ConfigurationXml({&camera, 1}));
          host->SendFrame(
              camera.MakeFrame(NowMs() + n, n % 10 ? TOVAK_FRAME_P : TOVAK_FRAME_I, 99));
          host->SendStatus("<Qarv/>");
          if (with_close && camera.device == 0 && n == 250) host->Close();
        }
      });
    }
    senders.clear();
    EXPECT_EQ(host->Configure("<Qarv/>"), !with_close);
    EXPECT_EQ(host->SendStatus("<Qarv/>"), !with_close);
    if (!with_close) {
      // A recording that is surely open when the module goes.
      const Camera camera{.device = 0};
      host->Configure(standin::ConfigurationXml({&camera, 1}));
      for (const int n : {0, 1, 2}) {
        host->SendFrame(
            camera.MakeFrame(NowMs() + 1000 + 40 * n, n == 1 ? TOVAK_FRAME_P : TOVAK_FRAME_I, 99));
      }
      host->Sync();
    }
    host->Unload();
    // Whether or not Close came first, every recording was closed: its index counts its frames.
    const auto indexes = FilesBelow(drive, ".psi");
    if (!with_close) {
      ASSERT_THAT(indexes, Not(IsEmpty()));
    }
    for (const std::string& index : indexes) {
      EXPECT_NE(ReadFile(drive + index).substr(20, 4), std::string(4, '\0')) << index;
    }
  }
}

}  // namespace
}  // namespace brask::tovak
