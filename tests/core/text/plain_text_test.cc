#include "core/text/plain_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PlainText, Utf16LengthCountsSurrogatePairsTwice) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0}, {"abc", 3}, {"昵称", 2}, {"a😀", 3}, {"é😀😀", 5}};
  for (const auto& [text, units] : cases) EXPECT_EQ(core::utf16Length(text), units) << text;
}

TEST(PlainText, LowerTextFoldsBeyondAscii) {
  EXPECT_EQ(core::lowerText("ABC abc"), "abc abc");
  EXPECT_EQ(core::lowerText("ÄÖÜ ΣΑΣ"), "äöü σας");          // final sigma
  EXPECT_EQ(core::lowerText("群聊 Ｇroup"), "群聊 ｇroup");  // full-width letters too
  EXPECT_EQ(core::lowerText(""), "");
}

// Characters, not bytes, are counted; a text at the limit stays whole.
TEST(PlainText, ShortenTextCutsByCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", 3, ""},       {"你好吗", 3, "你好吗"}, {"你好吗？", 3, "你好吗…"},
      {"a😀b", 2, "a😀…"}, {"abc", 0, "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::shortenText(c.text, c.limit), c.shown) << c.text;
}

}  // namespace
