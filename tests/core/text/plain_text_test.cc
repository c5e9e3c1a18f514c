#include "core/text/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// White space of any script goes from both ends; inner spaces and other text stay.
TEST(PlainText, TrimTextTakesUnicodeBlanksFromBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"   ", ""},          {"  天气  ", "天气"},
      {"\t北 京\n", "北 京"}, {"\u3000全角\u3000", "全角"}, {"a", "a"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(core::trimText(text), trimmed) << text;
}

}  // namespace
