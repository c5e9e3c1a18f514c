/*
 * Feeds literal values to the functions that prepare invitation data for display and compares what
 * comes back: preview tiles, weekly rank rows, the progress look, the copied invitation text and
 * the decoded answer to an invite code. Each test calls its function directly, with no container,
 * store or window, so the tests share no state and may run in any order. Expected texts are
 * compared whole, so a changed space or line break fails them.
 */
#include <gtest/gtest.h>

#include "features/me/invitation.h"

namespace {

using nlohmann::json;

// Entry i carries the address "a" + i, so a tile shows by its address which entry it was built
// from.
std::vector<json> entries(int n) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) out.push_back({{"userAvatarUrl", "a" + std::to_string(i)}});
  return out;
}

TEST(InvitePreviewTilesTest, AtMostTenTilesTheTenthTheEllipsisMissingEntriesDefault) {
  struct Case {
    int total;
    int entries;
    int tiles;
    bool ellipsis;
  };
  // The total sets the number of tiles, not the entries. For total 250 with 3 entries, tiles 0 to
  // 2 carry a0 to a2, tiles 3 to 8 have no address and tile 9 is the ellipsis. A total of exactly
  // 10 already gives up its tenth tile to the ellipsis, and a negative total gives none.
  for (const Case& c : {Case{0, 0, 0, false}, Case{7, 7, 7, false}, Case{10, 9, 10, true},
                        Case{250, 9, 10, true}, Case{250, 3, 10, true}, Case{-4, 2, 0, false}}) {
    const auto tiles = me::invitePreviewTiles(c.total, entries(c.entries));
    ASSERT_EQ(static_cast<int>(tiles.size()), c.tiles) << c.total << "/" << c.entries;
    EXPECT_EQ(!tiles.empty() && tiles.back().ellipsis, c.ellipsis) << c.total;
    for (int i = 0; i < c.tiles && i < 9; ++i) {
      EXPECT_FALSE(tiles[i].ellipsis);
      // Entries past the list show the default avatar (no address), never another's.
      EXPECT_EQ(tiles[i].avatarUrl, i < c.entries ? "a" + std::to_string(i) : "") << i;
    }
  }
}

TEST(WeeklyRankRowsTest, FiveRowsAlwaysUnrankedOnesReadZero) {
  const auto two = me::weeklyRankRows(
      {{{"userName", "甲"}, {"userAvatarUrl", "u1"}, {"inviteCount", 9}}, json::object()});
  EXPECT_EQ(two[0].name, "甲");
  EXPECT_EQ(two[0].avatarUrl, "u1");
  EXPECT_EQ(two[0].line, "排名1     邀请人数: 9");
  // An empty object: no name, no avatar.
  EXPECT_EQ(two[1].name, "");
  EXPECT_EQ(two[1].avatarUrl, "");
  // Rank k sits at index k - 1.
  for (int k = 3; k <= 5; ++k) {
    EXPECT_EQ(two[k - 1].name, "未上榜");
    EXPECT_EQ(two[k - 1].avatarUrl, "");
    EXPECT_EQ(two[k - 1].line, "排名" + std::to_string(k) + "     邀请人数: 0");
  }
  const auto none = me::weeklyRankRows({});
  for (const auto& row : none) EXPECT_EQ(row.name, "未上榜");
  // A sixth entry is not shown.
  EXPECT_EQ(me::weeklyRankRows(std::vector<json>(6, {{"userName", "x"}})).size(), 5u);
}

TEST(InviteProgressLookTest, RatioLabelBarAndPercent) {
  struct Case {
    std::int64_t current;
    std::int64_t target;
    double fill;
    const char* percent;
    const char* label;
  };
  // The bar stops at full while the percent runs on: 6000 of 5000 gives fill 1.0 and "120%". A
  // target of zero or below gives 0 for both instead of dividing, and 1 of 3 reads "33%".
  for (const Case& c : {Case{2500, 5000, 0.5, "50%", "进度 2500/5000"},
                        Case{6000, 5000, 1.0, "120%", "进度 6000/5000"},
                        Case{0, 0, 0.0, "0%", "进度 0/0"}, Case{5, 0, 0.0, "0%", "进度 5/0"},
                        Case{3, -2, 0.0, "0%", "进度 3/-2"}, Case{1, 3, 1.0 / 3, "33%", "进度 1/3"}}) {
    const me::InviteProgressLook look = me::inviteProgressLook("进度", c.current, c.target);
    EXPECT_DOUBLE_EQ(look.fill, c.fill) << c.current << "/" << c.target;
    EXPECT_EQ(look.percent, c.percent) << c.current << "/" << c.target;
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.target, std::to_string(c.target) + "人");
  }
}

TEST(InviteCopyTextTest, NoSeparatorsAndAnEmptyCodeKeepsTheFixedText) {
  EXPECT_EQ(me::inviteCopyText("小明", "LARK2026"), "小明邀请您加入【栎桥社区】\n邀请码：LARK2026");
  EXPECT_EQ(me::inviteCopyText("小明", ""), "小明邀请您加入【栎桥社区】\n邀请码：");
}

TEST(InviteCodeAnswerTest, OnlyCodeOneSucceeds) {
  EXPECT_TRUE(me::decodeInviteCodeAnswer(R"({"code":1,"msg":"","data":null})").ok);
  const auto refused = me::decodeInviteCodeAnswer(R"({"code":0,"msg":"邀请码已被使用"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.msg, "邀请码已被使用");
  // Text that is not JSON fails without a message, which sets it apart from a refusal that brings
  // its own.
  const auto garbage = me::decodeInviteCodeAnswer("<html>");
  EXPECT_FALSE(garbage.ok);
  EXPECT_FALSE(garbage.msg.has_value());
}

}  // namespace
