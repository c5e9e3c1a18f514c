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

// Caseless and ASCII texts take a short way; a cased letter anywhere, or a broken byte,
// gets the full rules for the whole text.
TEST(PlainText, LowerTextFoldsBeyondAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABC abc", "abc abc"},
      {"ÄÖÜ ΣΑΣ", "äöü σας"},          // final sigma
      {"群聊 Ｇroup", "群聊 ｇroup"},  // full-width letters too
      {"", ""},
      {"Friend 1000042", "friend 1000042"},
      {"朋友 FRIEND 😀", "朋友 friend 😀"},
      {"FRIEND Ä", "friend ä"},
      {"ΣΑΣ FRIEND", "σας friend"},
      {"A\xff" "B", "a\xef\xbf\xbd" "b"},  // as the UTF-8 reader replaces it
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(core::lowerText(text), lower) << text;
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
