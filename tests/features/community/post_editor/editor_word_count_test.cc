#include <gtest/gtest.h>

#include <algorithm>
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

// One line of Unicode's test: its code points, and whether a break comes before each
// (breakBefore[i] for i > 0; the first and the end always break).
struct BreakTestLine {
  std::string source;
  std::vector<char32_t> chars;
  std::vector<bool> breakBefore;
};

std::vector<BreakTestLine> graphemeBreakTestLines() {
  std::vector<BreakTestLine> out;
  std::ifstream file(kGraphemeBreakTest);
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string word;
    BreakTestLine parsed{.source = line};
    bool nextBreaks = false;
    bool surrogate = false;
    while (words >> word) {
      if (word == "÷" || word == "×") {
        nextBreaks = word == "÷";
        continue;
      }
      const char32_t c = static_cast<char32_t>(std::stoul(word, nullptr, 16));
      if (c >= 0xD800 && c <= 0xDFFF) surrogate = true;
      parsed.chars.push_back(c);
      parsed.breakBefore.push_back(nextBreaks);
    }
    if (!surrogate && !parsed.chars.empty()) out.push_back(std::move(parsed));  // UTF-8 cannot carry a lone surrogate
  }
  return out;
}

std::string utf8Of(const std::vector<char32_t>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += utf8Of(chars[i]);
  return out;
}

// Every line of Unicode's own test: "÷ 0020 × 0308 ÷ 0020 ÷" is two clusters.
TEST(EditorCharacterCount, MatchesEveryLineOfTheGraphemeBreakTest) {
  const auto lines = graphemeBreakTestLines();
  if (lines.empty()) GTEST_SKIP() << "no " << kGraphemeBreakTest << " (Debian unicode-data)";
  for (const auto& line : lines) {
    const auto breaks = 1 + std::count(line.breakBefore.begin() + 1, line.breakBefore.end(), true);
    EXPECT_EQ(community::editorCharacterCount(utf8Of(line.chars, 0, line.chars.size())),
              static_cast<std::size_t>(breaks))
        << line.source;
  }
  EXPECT_GT(lines.size(), 500u);
}

// Where the split test says the two sides count apart, Unicode's test has a break there and
// the two sides' counts add up to the whole's; over every pair of neighbours in the file.
TEST(EditorCharacterCount, SplitsOnlyWhereTheSidesCountApart) {
  const auto lines = graphemeBreakTestLines();
  if (lines.empty()) GTEST_SKIP() << "no " << kGraphemeBreakTest << " (Debian unicode-data)";
  int splits = 0;
  for (const auto& line : lines) {
    const std::size_t whole = community::editorCharacterCount(utf8Of(line.chars, 0, line.chars.size()));
    for (std::size_t i = 1; i < line.chars.size(); ++i) {
      if (!community::editorClustersSplitBetween(line.chars[i - 1], line.chars[i])) continue;
      ++splits;
      EXPECT_TRUE(line.breakBefore[i]) << line.source << " at " << i;
      EXPECT_EQ(community::editorCharacterCount(utf8Of(line.chars, 0, i)) +
                    community::editorCharacterCount(utf8Of(line.chars, i, line.chars.size())),
                whole)
          << line.source << " at " << i;
    }
  }
  EXPECT_GT(splits, 50);
  // The everyday neighbours of a post split; marks, joiners, flags and jamo do not.
  EXPECT_TRUE(community::editorClustersSplitBetween(U'a', U'你'));
  EXPECT_TRUE(community::editorClustersSplitBetween(U'你', U'😀'));
  EXPECT_TRUE(community::editorClustersSplitBetween(U'，', U'#'));
  EXPECT_FALSE(community::editorClustersSplitBetween(U'e', 0x0301));
  EXPECT_TRUE(community::editorClustersSplitBetween(U'😀', U'a'));
  EXPECT_FALSE(community::editorClustersSplitBetween(U'👍', 0x1F3FD));    // a skin tone
  EXPECT_FALSE(community::editorClustersSplitBetween(0x200D, U'😀'));     // after a joiner
  EXPECT_FALSE(community::editorClustersSplitBetween(0x1F1E8, 0x1F1F3));  // a flag's halves
  EXPECT_FALSE(community::editorClustersSplitBetween(0x1100, 0xAC00));    // jamo then syllable
  EXPECT_FALSE(community::editorClustersSplitBetween(0x094D, 0x0915));    // virama then consonant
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
