/*
 * Exercises XmlDocument first as a parser and then as the keeper of a file. The parser tests probe
 * the depth limit, compare trees and errors with TinyXML on random markup, and check what remains
 * of a broken text. The file tests work on "f" in a scratch directory and rely on how a save
 * proceeds: it writes "f.pending" first, and that file becomes "f" only when complete. The last
 * two run threads against each other, because savers of the same name must take turns.
 */
#include "xmlfile/document.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "support/files.h"
#include "xmlfile/element.h"
#include "xmlfile/file_lock.h"

namespace brask::tovak {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

std::string Repeat(std::string_view text, int times) {
  std::string all;
  while (times-- > 0) all += text;
  return all;
}

// `depth` counts the wrappers alone: Nested(2, "x") is "<a><a>x</a></a>", and an element as `core`
// lies at level 3.
std::string Nested(int depth, const std::string& core) {
  return Repeat("<a>", depth) + core + Repeat("</a>", depth);
}

TEST(XmlParse, AcceptsMarkupDownToDepth100) {
  XmlDocument document;
  EXPECT_TRUE(document.Parse(Nested(100, "text")));
  // Unlike the text above, each of these counts as a level of its own: 99 wrappers and the core
  // make 100, and one more wrapper is too many.
  for (const char* core : {"<b/>", "<!-- c -->", "<![CDATA[d]]>", "<?xml?>", "<!e>"}) {
    EXPECT_TRUE(document.Parse(Nested(99, core))) << core;
    EXPECT_FALSE(document.Parse(Nested(100, core))) << core;
    EXPECT_EQ(document.ErrorId(), 17);
    EXPECT_EQ(document.ErrorDesc(),
              "Elements nested too deeply (exceeds the configured maximum parse depth).");
    // A text refused for its depth leaves no tree at all, whereas a syntax error keeps what was
    // read before it, as DropsOnlyTheChildInWhichItStopped shows.
    EXPECT_EQ(document.Root(), nullptr);
  }
}

TEST(XmlParse, RefusesDisguisedNesting) {
  // Several of these hide a "/>" or "</a>" in a quoted value, a comment or a CDATA section. A
  // count that took it for a real end would stay near zero while the elements pile up.
  for (const char* level :
       {"<a>", "<a b='/>'>", "<a b=\"</a>\">", "<a b=c>", "<a><!-- </a> -->", "<a><![CDATA[</a>]]>",
        "<a><!x '>", "<a>\xF0</a>", "<a>&#x</a>#1;", "<a><?xml version='?></a>'>", "<\xC3\xA9>"}) {
    XmlDocument document;
    // With 200'000 levels, a parser that recursed before it checked the depth could exhaust the
    // stack instead of returning false.
    EXPECT_FALSE(document.Parse("<?xml?>" + Repeat(level, 200'000))) << level;
  }
}

TEST(XmlParse, BuildsTheSameTreeAndErrorAsTinyXml) {
  const std::vector<std::string> pieces = {
      "<a>",    "</a>",       "<a ",      "<b_1>", "</b_1 >",      "/>",    ">",
      "x='1' ", "y=\"&lt;\"", "z=3 ",     "<!--",  "-->",          "]]>",   "<![CDATA[",
      "<?XML ", "?>",         "<!D ",     " \n",   "text",         "&#65;", "&#32;",
      "&",      "<",          "\xC3\xA9", "\xF0",  "\xEF\xBB\xBF", "<a/>",  "encoding='latin1'"};
  // The seed is fixed and the standard defines the generator's sequence, so a failing round fails
  // again in the next run.
  std::mt19937 random(1);
  for (int round = 0; round < 20'000; ++round) {
    // Half the texts start with "<a>" and half of those also end with "</a>", so that well-formed
    // ones turn up among the broken. At most ten pieces can nest, far from the depth limit.
    std::string text = round % 2 == 0 ? "<a>" : "";
    for (auto n = random() % 10; n > 0; --n) text += pieces[random() % pieces.size()];
    if (round % 4 == 0) text += "</a>";

    TiXmlDocument reference;
    // A byte such as \xF0 announces four bytes, and TinyXML may step on by as many; the added
    // zeros keep it inside the string when that byte comes last.
    reference.Parse((text + std::string(4, '\0')).c_str());
    TiXmlPrinter expected;
    expected.SetStreamPrinting();
    reference.Accept(&expected);

    XmlDocument document;
    ASSERT_EQ(document.Parse(text), !reference.Error()) << text;
    ASSERT_EQ(document.ErrorId(), reference.ErrorId()) << text;
    // Compared after failed parses too, so the partial trees must match as well.
    ASSERT_EQ(document.PrintCompact(), expected.Str()) << text;
  }
}

TEST(XmlParse, DropsOnlyTheChildInWhichItStopped) {
  const std::pair<const char*, const char*> cases[] = {
      {"<Q><A/><B><C/><D x=", "<Q><A /></Q>"},  {"<Q><A/><B></C></Q>", "<Q><A /></Q>"},
      {"<Q><A/><B/>", "<Q><A /><B /></Q>"},     {"<Q><A/><B><C/></B>", "<Q><A /><B><C /></B></Q>"},
      {"<Q><A/><B/></R>", "<Q><A /><B /></Q>"},
  };
  // Where parsing stops inside <B>, the whole of <B> goes, including the finished <C/>, and <A/>
  // stays. Where it stops after a closed child, at the end of the text or at a wrong end tag for
  // the root, nothing is dropped.
  for (const auto& [text, kept] : cases) {
    XmlDocument document;
    EXPECT_FALSE(document.Parse(text));
    document.DropUnfinishedChild();
    EXPECT_EQ(document.PrintCompact(), kept) << text;
  }
}

TEST(XmlAttribute, ReadsLeadingDigitsAndSaturates) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(R"(<a n=" -7x" hex="0x10" word="x" big="4294967296"/>)"));
  EXPECT_EQ(IntAttribute(*document.Root(), "n"), -7);
  // The digits end at the 'x', so this is 0 and not 16; "word" has no leading digit and gives no
  // value at all.
  EXPECT_EQ(IntAttribute(*document.Root(), "hex"), 0);
  EXPECT_EQ(IntAttribute(*document.Root(), "word"), std::nullopt);
  // 4294967296 is 2 to the power of 32, which cut to 32 bits would read as 0.
  EXPECT_EQ(IntAttribute(*document.Root(), "big"), 2147483647);
}

class XmlFile : public testing::Test {
 protected:
  // False may come from either step, so a test that expects the save to fail must pass well-formed
  // text.
  bool Save(std::string_view text) { return document.Parse(text) && document.SafeSaveFile("f"); }

  TempWorkingDir scratch;
  XmlDocument document;
};

TEST_F(XmlFile, TakesAPendingFileOnlyWhenItIsComplete) {
  // Lacks the newline that a save puts after the root, so the last character is the root's own '>'
  // and every shorter prefix is incomplete.
  const std::string newer = "<?xml ?>\n<New>\n    <A />\n</New>";
  for (std::size_t length = 0; length <= newer.size(); ++length) {
    WriteFile("f", "<Old/>");
    WriteFile("f.pending", newer.substr(0, length));
    ASSERT_TRUE(document.SafeLoadFile("f"));
    const bool complete = length == newer.size();
    EXPECT_EQ(document.Root()->ValueStr(), complete ? "New" : "Old") << length;
    // Loading also finishes the interrupted save: a complete pending file replaces "f" on the
    // disk, and a torn one leaves it as it was.
    EXPECT_EQ(ReadFile("f"), complete ? newer : "<Old/>");
  }
}

TEST_F(XmlFile, AFailedLoadLeavesNoTree) {
  EXPECT_FALSE(document.SafeLoadFile("f"));
  EXPECT_EQ(document.ErrorId(), 2);
  EXPECT_FALSE(document.SafeLoadFile("."));
  WriteFile("f", "<Half><A/>");
  EXPECT_FALSE(document.SafeLoadFile("f"));
  // Parse alone would have kept <Half> with its child; a failed load must not pass such a remnant
  // on.
  EXPECT_EQ(document.Root(), nullptr);
}

TEST_F(XmlFile, AFailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(Save("<Old><A/></Old>"));
  EXPECT_FALSE(document.SafeSaveFile("missing/f"));
  EXPECT_EQ(document.ErrorDesc(), "create error 2 - No such file or directory");

  // The device takes the bytes but cannot sync them.
  std::filesystem::create_symlink("/dev/null", "f.pending");
  EXPECT_FALSE(Save("<New/>"));
  EXPECT_THAT(document.ErrorDesc(), StartsWith("write error "));
  // Creating this link throws if the name is still taken, so it also shows that the failed save
  // before removed its pending file.
  std::filesystem::create_symlink("/dev/full", "f.pending");
  EXPECT_FALSE(Save("<New/>"));
  EXPECT_EQ(document.ErrorDesc(), "write error 28 - No space left on device");
  EXPECT_EQ(document.ErrorId(), 2);

  EXPECT_THAT(FilesBelow("."), ElementsAre("f"));
  EXPECT_EQ(ReadFile("f"), "<Old>\n    <A />\n</Old>\n");
}

TEST_F(XmlFile, WhateverTextWasSavedLoadsAgain) {
  // A byte that is not valid UTF-8, a valid UTF-8 character, and text that looks like markup and
  // character references. Each goes through an attribute and a text node, and must come back byte
  // for byte.
  for (const std::string text : {"caf\xE9", "caf\xC3\xA9", "&#x\" <&#x41; b"}) {
    XmlDocument saved;
    TiXmlElement& element = AddChild(saved.StartMessage(), "Case", {{"Name", text}, {"ID", 1}});
    element.InsertEndChild(TiXmlText(text));
    ASSERT_TRUE(saved.SafeSaveFile("f"));
    EXPECT_TRUE(document.SafeLoadFile("f")) << text;
    const TiXmlElement* loaded = FirstChild(document.Root(), "Case");
    EXPECT_TRUE(loaded && TextAttribute(*loaded, "Name") == text && loaded->GetText() == text);
  }
}

TEST_F(XmlFile, ConcurrentSavesNeverMix) {
  const auto save_and_load = [](int size) {
    for (int round = 0; round < 20; ++round) {
      XmlDocument own;
      ASSERT_TRUE(own.Parse(Nested(1, Repeat("<b/>", size))) && own.SafeSaveFile("f"));
      // Either thread's file may be found here, with 3 or 300 children. Only a whole one loads, so
      // a short save written over part of a long one would fail.
      ASSERT_TRUE(own.SafeLoadFile("f"));
    }
  };
  const std::jthread other(save_and_load, 3);
  save_and_load(300);
}

TEST_F(XmlFile, ASaveTouchesNoFileWhileAnotherThreadHoldsTheName) {
  ASSERT_TRUE(document.Parse("<a/>"));
  // Held in an optional so that it can be released midway, while `saver` is still running.
  std::optional<CXmlFileLock> held(std::in_place, "f");
  std::atomic<bool> started = false;
  std::jthread saver([&] {
    started = true;
    EXPECT_TRUE(document.SafeSaveFile("f"));
  });
  while (!started) std::this_thread::yield();
  // A saver that did not wait would have made its pending file long before the last turn.
  int turn = 0;
  while (turn < 5'000 && !std::filesystem::exists("f.pending") && !std::filesystem::exists("f")) {
    std::this_thread::yield();
    ++turn;
  }
  // Must not be an ASSERT: returning here would join `saver` while the lock is still held, and the
  // test would hang instead of failing.
  EXPECT_EQ(turn, 5'000) << "the save went ahead while the name was held";
  held.reset();  // Before the saver is joined, which would otherwise wait for ever.
  saver.join();
  EXPECT_TRUE(std::filesystem::exists("f"));
}

}  // namespace
}  // namespace brask::tovak
