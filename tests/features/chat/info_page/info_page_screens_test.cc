// Pictures of the chat information page, light and dark: an owner's drawer with both views
// beside it, a bot creator's, a friend with a remark and a notice bot.
#include "features/chat/chat_info_panels.h"
#include "tests/features/chat/info_page/info_page_env.h"
#include "ui/theme/palette.h"

namespace {

class InfoPageScreensTest : public infopage::InfoPageTest {
 protected:
  // Writes two files for the page's present state, such as bot_creator_light and bot_creator_dark,
  // and goes back to the light palette so the next state is not set up in dark.
  void snap(const std::string& name) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      uitest::settle();
      const std::string path = uitest::writeSnapshot(
          *page_, "chat_info/" + name + (mode == ui::ChatThemeMode::light ? "_light" : "_dark"),
          ui::palette().surface);
      EXPECT_FALSE(path.empty());
    }
    uitest::usePalette(ui::ChatThemeMode::light);
  }
};

// One page instance goes through four chats, each picture following a newly published record. The
// test checks only the drawer width and that files were written; how the pictures look is left to
// whoever opens them.
TEST_F(InfoPageScreensTest, Pictures) {
  openChat("200001", proto::CT_GROUP, "栎桥产品讨论组");
  putInfo("200001", proto::CT_GROUP, [](chat::ChatInfo& i) {
    i.name = "栎桥产品讨论组";
    i.myLevel = 100;
    i.baId = 5001;
    i.categoryId = 3;
    i.category = "科技-产品";
    i.keyword = "栎桥产品";
    i.autoDeleteMessage = 30;
    i.alwaysAgree = 1;
    i.isRecommend = 1;
    i.introduction = "欢迎加入，请文明发言。官网www.liqiao.cn查看更多。";
  });
  // Both keys are set before the page exists, so it is built with the two views already open: 304
  // for the page and 300 for each view make 904.
  container_->get(chat::chatInfoPanelProvider)->set(chat::kPanelGroupBot);
  container_->get(chat::chatInfoSubPanelProvider)->set(chat::kSubPanelSelectBot);
  showPage();
  EXPECT_EQ(page_->drawerWidth(), 904);
  snap("group_owner_904");

  // The keys live in the container and outlast a change of chat, so they are emptied to leave no
  // view open or waiting for the next chats.
  container_->get(chat::chatInfoPanelProvider)->set("");
  container_->get(chat::chatInfoSubPanelProvider)->set("");
  openChat("300007", proto::CT_BOT, "智能助手");
  putInfo("300007", proto::CT_BOT, [](chat::ChatInfo& i) {
    i.name = "智能助手";
    i.createBy = chattest::kMyUserId;
    i.alwaysAgree = 1;
    i.groupLimit = 1;
    i.introduction = "我是智能助手，有问题随时问我。";
  });
  uitest::settle();
  snap("bot_creator");

  openChat("100002", proto::CT_P2P, "芳姐（同事）");
  putInfo("100002", proto::CT_P2P, [](chat::ChatInfo& i) {
    i.name = "王芳";
    // The remark differs from the name, so the header has both to show: the remark as title and
    // the name on its own line.
    i.remarkName = "芳姐（同事）";
    i.remarkPhone = "13900001111";
    i.remarkOther = R"([{"key":"公司","value":"栎桥科技"}])";
    i.isSticky = 1;
  });
  uitest::settle();
  snap("friend_remark");

  openChat("300005", proto::CT_BOT, "新闻早报");
  putInfo("300005", proto::CT_BOT, [](chat::ChatInfo& i) {
    i.name = "新闻早报";
    // The notice type alone selects the short layout, so this record needs no creator.
    i.botType = proto::BOT_TYPE_NOTICE;
    i.noNotify = 1;
    i.introduction = "每天早上八点推送新闻。";
  });
  uitest::settle();
  snap("notice_bot");
}

}  // namespace
