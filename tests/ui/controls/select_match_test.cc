#include "ui/controls/select_match.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectMatch, Scores) {
  struct Case {
    const char* label;
    const char* query;
    int score;
  } cases[] = {
      {"gpt-4", "gpt-4", 100},   {"gpt-4o", "gpt-4", 80}, {"gpt-4o", "GPT", 80},  // case is ignored
      {"GPT-4O", "gpt-4o", 100}, {"my-gpt", "gpt", 60},   {"claude", "gpt-4", 0},
      {"cab", "abc", 50},  // every character occurs, not as a substring
      {"axx", "abc", 17},  // one of three: 16.67
      {"ab", "aab", 50},   // repeats count each time
      {"xa", "ab", 25},    // one of two
      {"基础模型", "模型", 60},  {"模型基础", "型x", 25}, {"", "abc", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::matchScore(c.label, c.query), c.score) << c.label << " / " << c.query;
  }
}

TEST(SelectMatch, HalvesRoundAwayFromZero) {
  // 1 of 4 query units: 12.5 -> 13; 3 of 8: 18.75 -> 19.
  EXPECT_EQ(ui::matchScore("a", "abcd"), 13);
  EXPECT_EQ(ui::matchScore("abc", "axbxcxyz"), 19);
}

TEST(SelectMatch, FilterRanksWithoutDroppingAndKeepsTiesInOrder) {
  const std::vector<ui::SelectItem> items = {"gpt-4o", "gpt-4", "claude"};
  EXPECT_EQ(ui::filterItems(items, "gpt-4", "name"),
            (std::vector<ui::SelectItem>{"gpt-4", "gpt-4o", "claude"}));
  EXPECT_EQ(ui::filterItems(items, "", "name"), items);

  const std::vector<ui::SelectItem> maps = {
      {{"name", "qwen"}, {"tag", "阿里"}}, {{"name", "deepseek"}}, {{"id", 3}}, "plain"};
  EXPECT_EQ(ui::itemLabel(maps[0], "name"), "qwen");
  EXPECT_EQ(ui::itemTag(maps[0]), "阿里");
  EXPECT_EQ(ui::itemLabel(maps[2], "name"), "");
  EXPECT_EQ(ui::itemTag(maps[3]), "");
  EXPECT_EQ(ui::itemLabel(maps[3], "name"), "plain");
  // deepseek 80, qwen 25 (e, e), plain 13 (p), the unlabelled one 0.
  auto ranked = ui::filterItems(maps, "deep", "name");
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0], maps[1]);
  EXPECT_EQ(ranked[1], maps[0]);
  EXPECT_EQ(ranked[2], maps[3]);
  EXPECT_EQ(ranked[3], maps[2]);
  const std::vector<ui::SelectItem> ties = {"b2", "zz", "b1"};
  EXPECT_EQ(ui::filterItems(ties, "q", "name"), ties);  // all 0: the given order
}

}  // namespace
