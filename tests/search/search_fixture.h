#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "search/search.h"
#include "support/fake_eventer.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/recordings.h"

namespace brask::tovak {

using namespace std::chrono;
using namespace testing;

using Texts = std::vector<std::string>;

inline constexpr WallSeconds kTen = kTestEpoch;
inline constexpr std::uint32_t kRequester = 0x00210001;

// The frames that Footage makes are all of this size on disk.
inline std::int64_t PacketAt(int number) { return kPsDataStart + 64 * number; }

inline Texts Payloads(const TestFrames& frames) {
  Texts payloads;
  for (const TestFrame& frame : frames) payloads.push_back(frame.Payload());
  return payloads;
}

// The payloads of stream 0 so many seconds after ten.
inline Texts At(std::initializer_list<int> offsets) {
  TestFrames frames;
  for (const int offset : offsets) frames.push_back({0, kTen + seconds{offset}});
  return Payloads(frames);
}

inline std::string Numbered(const char* element, int number, const std::string& content = "") {
  return Format("<%s Number='%d'>%s</%s>", element, number, content.c_str(), element);
}

// Inputs of the device of kTestStream.
inline std::string OfTestDevice(const std::string& video, const std::string& audio = "") {
  return "<Devices ID='196608'>" +
         Numbered("Device", 1, "<Video>" + video + "</Video><Audio>" + audio + "</Audio>") +
         "</Devices>";
}

struct Query {
  std::string Xml() const {
    return Format("<Qarv Type='%d' Start='%lld' End='%lld' Resolution='%d'>%s</Qarv>", type,
                  static_cast<long long>(EpochSeconds(start)),
                  static_cast<long long>(EpochSeconds(end)), resolution, content.c_str());
  }

  int type = 1;
  WallSeconds start = kTen;
  WallSeconds end = kTen + 1h;
  int resolution = 0;
  std::string content = OfTestDevice(Numbered("Input", 0));
};

struct Answer {
  // A letter for each post: hour query, result, frame, empty frame, completion.
  std::string posts;
  // With times as seconds after ten, and single quotes.
  std::string result;
  Texts frames;
  std::vector<SHostEventRecord> frame_posts;
};

// Searches over one local drive, in UTC.
class SearchTest : public Test, FakeEventer {
 protected:
  SearchTest() {
    SetTimeZone("UTC0");
    drives.local = {drive};
  }

  Answer Ask(std::string_view xml, std::uint32_t requester = kRequester) {
    answer_ = {};
    requester_ = requester;
    ExecuteSearch(xml, requester, drives, *this, blocks_);
    return answer_;
  }
  Answer Search(const Query& query) { return Ask(query.Xml()); }

  TempDir root;
  const std::string drive = root / "0/";
  TestDrives drives;
  LogCapture log;
  std::size_t refuse_post = 0;  // counted from 1
  // Called after each frame post, with the number of frames posted so far.
  std::function<void(std::size_t)> on_frame = [](std::size_t) {};

 private:
  std::int32_t PostEvent(SHostEventRecord* record) override {
    EXPECT_EQ(record->target, requester_);
    answer_.posts += Keep(*record, {static_cast<const char*>(record->data), record->length});
    if (answer_.posts.back() == 'f' || answer_.posts.back() == 'e') {
      on_frame(answer_.frame_posts.size());
    }
    return answer_.posts.size() == refuse_post ? 1 : 0;
  }

  char Keep(const SHostEventRecord& record, std::string_view data) {
    if (record.category == TOVAK_CATEGORY_SEARCH_PROGRESS) return 'h';
    if (record.type == TOVAK_TYPE_SEARCH_COMPLETE) return 'c';
    if (record.type == TOVAK_TYPE_SEARCH_RESULT) {
      answer_.result = Readable(std::string(data));
      return 'r';
    }
    answer_.frame_posts.push_back(record);
    if (data.empty()) return 'e';
    answer_.frames.emplace_back(data.substr(record.payload.frame.media_offset));
    return 'f';
  }

  static std::string Readable(std::string xml) {
    std::ranges::replace(xml, '"', '\'');
    for (const std::string_view name : {"Start='", "End='"}) {
      for (auto at = xml.find(name); at != std::string::npos; at = xml.find(name, at)) {
        at += name.size();
        const auto offset = std::stoll(xml.substr(at, 20)) - EpochSeconds(kTen);
        xml.replace(at, xml.find('\'', at) - at, std::to_string(offset));
      }
    }
    return xml;
  }

  Answer answer_;
  std::uint32_t requester_ = 0;
  PsReadAheadBlocks blocks_;
};

}  // namespace brask::tovak
