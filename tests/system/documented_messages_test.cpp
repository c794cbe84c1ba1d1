// Keeps the examples in docs/host-interface.md true.

#include <tinyxml.h>

#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::HasSubstr;
using testing::IsSupersetOf;

class DocumentedMessages : public SystemTest {
 protected:
  // The block that opens with "```xml <name>", with its paths moved into the scratch directory.
  std::string Example(const std::string& name) const {
    const std::string page = ReadFile(TOVAK_DOCS "/host-interface.md");
    // The line break is part of the fence, so that "settings" does not match the block named
    // "settings-copy".
    const std::string fence = "```xml " + name + '\n';
    // A name that the page lacks makes find answer npos, on which substr throws, so a renamed
    // example fails its test.
    std::string text = page.substr(page.find(fence)).substr(fence.size());
    text.resize(text.find("```"));
    // The drive goes first: the next replacement would rewrite the start of its path and leave
    // nothing here to find.
    Replace(text, "/mnt/qarv/0/", drive);
    Replace(text, "\"/mnt/", '"' + scratch / "");
    return text;
  }

  // Stream printing drops the page's indentation and line breaks, which leaves the single line
  // that the module posts.
  std::string AsPosted(const std::string& name) const {
    TiXmlDocument document;
    document.Parse(Example(name).c_str());
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return "<?xml ?>" + printer.Str();
  }

  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
};

TEST_F(DocumentedMessages, WorkAsShown) {
  Start();
  EXPECT_THAT(TakeXml(), IsSupersetOf({AsPosted("version"), AsPosted("settings-copy"),
                                       AsPosted("storage-status")}));

  host->Configure(Example("configuration"));
  host->Sync();
  host->Configure(Example("settings"));
  host->SendStatus(Example("status"));
  host->SendStatus(Example("ptz"), TOVAK_CATEGORY_PTZ);
  const standin::Camera gate{.device = 1};
  // Each I-frame ends the group before it, so three of them get two frames written, which the
  // statistics below count.
  for (int second = 0; second < 3; ++second) {
    host->SendFrame(gate.MakeFrame(NowMs() + second * 1000, TOVAK_FRAME_I, 1000));
  }
  EXPECT_THAT(TakeXml(), IsSupersetOf({AsPosted("reservation-reply"), AsPosted("record-idle")}));
  EXPECT_THAT(ReadFile("tovak.xml"), HasSubstr(R"(TimeLapse="5000")"));
  EXPECT_EQ(host->Search(Example("search")).result, AsPosted("search-result"));

  Advance(60s);
  EXPECT_THAT(TakeLog(), Contains(HasSubstr("Alarm:2 PTZ:2]")));
  Sweep();
  EXPECT_THAT(TakeXml(), Contains(AsPosted("bookmark-sizes")));
}

}  // namespace
}  // namespace brask::tovak
