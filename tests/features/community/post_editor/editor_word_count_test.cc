#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "features/community/editor_word_count.h"

namespace {

constexpr char kGraphemeBreakTest[] = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Every line of Unicode's own test: "÷ 0020 × 0308 ÷ 0020 ÷" is two clusters.
TEST(EditorCharacterCount, MatchesEveryLineOfTheGraphemeBreakTest) {
  std::ifstream file(kGraphemeBreakTest);
  if (!file) GTEST_SKIP() << "no " << kGraphemeBreakTest << " (Debian unicode-data)";
  std::string line;
  int checked = 0;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    std::string text;
    std::size_t breaks = 0;
    bool surrogate = false;
    while (words >> word) {
      if (word == "÷") {
        ++breaks;
      } else if (word != "×") {
        const char32_t c = static_cast<char32_t>(std::stoul(word, nullptr, 16));
        if (c >= 0xD800 && c <= 0xDFFF) surrogate = true;
        text += utf8Of(c);
      }
    }
    if (surrogate || breaks < 2) continue;  // UTF-8 cannot carry a lone surrogate
    EXPECT_EQ(community::editorCharacterCount(text), breaks - 1) << line;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

TEST(EditorWordCount, DropsWhiteSpaceAndCountsClusters) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"", "0 字"},
      {"   \t\n\r\n", "0 字"},
      {"ab cd", "4 字"},
      {"a\tb\nc\r\nd", "4 字"},
      {"你好\u3000世界", "4 字"},                 // the ideographic space
      {"a\u00a0b\u2003c\ufeffd", "4 字"},         // no-break, em space, byte-order mark
      {"👨‍👩‍👧‍👦 家庭", "3 字"},               // one family emoji of seven code points
      {"🇨🇳", "1 字"},                            // a flag: two regional indicators
      {"e\u0301", "1 字"},                        // a combining accent
      {"  前后空格  ", "4 字"},
  };
  for (const auto& c : cases) EXPECT_EQ(community::editorWordCountText(c.text), c.shown) << c.text;
}

TEST(EditorWordCount, WhiteSpaceIsDroppedBeforeCounting) {
  // The count is of the text without its blanks: the accent then joins the letter.
  EXPECT_EQ(community::withoutWhiteSpace("a \u0301"), "a\u0301");
  EXPECT_EQ(community::editorWordCountText("a \u0301"), "1 字");
}

}  // namespace
