// The dashboard's readings of the recommendation answer and its card width.
#include <gtest/gtest.h>

#include "features/me/dashboard/dashboard_data.h"

namespace {

using Texts = std::vector<std::string>;

TEST(DashboardData, InstructionChipsTakeTheFirstThreeNames) {
  const struct {
    const char* joined;
    Texts chips;
  } cases[] = {
      {"天气,预报,空气,穿衣,出行", {"/天气", "/预报", "/空气"}},
      {"帮助", {"/帮助"}},
      {"", {}},
      // An empty name would show a lone "/"; it is left out and the next one counts.
      {"a,,b,c,d", {"/a", "/b", "/c"}},
      {",", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(me::instructionChips(c.joined), c.chips) << c.joined;
}

TEST(DashboardData, OnlyACodeOneAnswerGivesTheBots) {
  const auto bots = me::recommendedBotsOf(
      R"({"code":1,"data":{"botList":[{"chatId":"b1","nickname":"天气","avatarUrl":"a",)"
      R"("introduction":"查天气","introductions":"x,y"},{"chatId":"b2"},7]}})");
  ASSERT_TRUE(bots);
  ASSERT_EQ(bots->size(), 2u);
  EXPECT_EQ((*bots)[0].chatId, "b1");
  EXPECT_EQ((*bots)[0].introduction, "查天气");
  EXPECT_EQ((*bots)[0].chips, (Texts{"/x", "/y"}));
  EXPECT_EQ((*bots)[1].nickname, "");

  const auto empty = me::recommendedBotsOf(R"({"code":1,"data":{"botList":[]}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  for (const char* answer : {"", "<html>", R"({"code":0,"msg":"no"})", R"({"code":"1"})"}) {
    EXPECT_FALSE(me::recommendedBotsOf(answer)) << answer;
  }
}

TEST(DashboardData, FeatureCardsShareTheMainColumn) {
  // The main column of a 1040 and a 1600 window (less the rail, the side column and its line).
  EXPECT_EQ(me::dashboardFeatureCardWidth(1040 - 327), 217);
  EXPECT_EQ(me::dashboardFeatureCardWidth(1600 - 327), 403);
  EXPECT_EQ(me::dashboardFeatureCardWidth(10), 0);
}

}  // namespace
