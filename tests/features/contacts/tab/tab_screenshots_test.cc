// Pictures of the tab with each detail pane, light and dark, to look at.
#include "core/proto/bot.pb.h"
#include "tests/features/contacts/tab/tab_test_env.h"

namespace {

using tabtest::TabTest;

// Data is seeded before openTab() so that the first loads already find it; each shot then opens
// one row, waits for its pane and writes a light and a dark picture.
TEST_F(TabTest, Screenshots) {
  proto::User2 user;
  user.set_userid("f-1");
  user.set_nickname("Abby Chen");
  user.mutable_attr()->set_introduction("喜欢爬山，也喜欢拍照。周末常去郊外。");
  user.set_isvip(1);
  user.add_medals()->set_name("元老");
  user.add_medals()->set_name("活跃达人");
  info_->putUser(user);
  proto::Instruction weather;
  weather.set_name("/天气");
  weather.set_desc("查询所在城市的天气");
  lists_->putBotInstructions("f-1", {weather});
  auto kinds = tabtest::oneOfEachKind();
  // Indexes follow the order of oneOfEachKind(): 0 is 求友, photographed with its remark, and 2 is
  // 邀你的群, whose agree value of 1 goes with the 进入聊天 that its shot waits for.
  kinds[0].set_remark("你好，我们在读书会见过");
  kinds[2].set_agree(1);
  applications_->setRequests(kinds);
  openTab();
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return row("求友") != nullptr; }));

  struct Shot {
    const char* name;
    const char* section;
    const char* row;
    const char* waitFor;
  } shots[] = {{"friend", "好友", "Abby Chen", "/天气"},
               {"application", "申请/邀请", "求友", "好友申请"},
               {"application_accepted", "申请/邀请", "邀你的群", "进入聊天"},
               {"application_dissolved", "申请/邀请", "散了的群", "已解散"}};
  for (const auto& shot : shots) {
    // expand() toggles, so it is called only when another section is open; the last two shots
    // reuse the section opened for 求友.
    if (page().model().expandedTitle() != shot.section) expand(shot.section);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return row(shot.row) != nullptr; })) << shot.row;
    tap(shot.row);
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return tabtest::showsText(detail(), shot.waitFor);
    })) << shot.name;
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      uitest::settle();
      const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
      // The name joins shot and mode: "friend" in light mode gives contacts/tab_friend_light.
      const auto path =
          uitest::writeSnapshot(*tab_, std::string("contacts/tab_") + shot.name + suffix,
                                mode == ui::ChatThemeMode::light ? 0xFFFFFFFF : 0xFF111827);
      EXPECT_FALSE(path.empty());
    }
  }
  // usePalette() is not tied to this tab, so light is put back after the last dark picture.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
