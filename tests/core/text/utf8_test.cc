#include "core/text/utf8.h"

#include <glib.h>
#include <gtest/gtest.h>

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
  EXPECT_EQ(core::validText("a\x80\x80" "b"), std::string("a") + kReplacementChar + kReplacementChar + "b");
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

}  // namespace
