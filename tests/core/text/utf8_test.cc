#include "core/text/utf8.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/bad_text.h"

namespace {

using testsupport::kReplacementChar;

TEST(TextRule, EveryBadSequenceIsReplacedAndTheRestKept) {
  for (const auto& bad : testsupport::badTexts()) {
    SCOPED_TRACE(bad.name);
    EXPECT_FALSE(core::isValidText(bad.bytes));
    std::string text = bad.bytes;
    EXPECT_TRUE(core::makeValidText(text));
    EXPECT_TRUE(core::isValidText(text));
    EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));  // as a C string too
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find(kReplacementChar), std::string::npos);
    EXPECT_EQ(text.rfind("好", 0), 0u);
    EXPECT_NE(text.find('x'), std::string::npos);
    // Idempotent: a mended text is left alone.
    std::string again = text;
    EXPECT_FALSE(core::makeValidText(again));
    EXPECT_EQ(again, text);
  }
}

TEST(TextRule, OneReplacementPerBadByte) {
  EXPECT_EQ(core::validText("a\x80\x80"
                            "b"),
            std::string("a") + kReplacementChar + kReplacementChar + "b");
  EXPECT_EQ(core::validText(std::string("\0", 1)), kReplacementChar);
}

TEST(TextRule, GoodTextIsLeftAsItIs) {
  for (const std::string good : {"", "plain ascii", "中文与 emoji 😀", "\xF4\x8F\xBF\xBF"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(core::isValidText(good));
    std::string text = good;
    EXPECT_FALSE(core::makeValidText(text));
    EXPECT_EQ(text, good);
  }
  EXPECT_FALSE(core::isValidText("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(TextRule, FileNamesAreShownAsTextAndTheRawPathIsLeftAlone) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/home/u/报告.pdf", "报告.pdf"},
      {"plain.txt", "plain.txt"},
      {"/tmp/dir/caf\xE9.txt", std::string("caf") + kReplacementChar + ".txt"},  // Latin-1 name
      {"/tmp/\xFF\xFE/a.bin", "a.bin"},  // only the last part is shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string path = c.path;
    const std::string shown = core::fileDisplayName(path);
    EXPECT_TRUE(core::isValidText(shown));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(path, c.path);
  }
}

}  // namespace
