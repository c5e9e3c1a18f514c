// The chat header: the title (remark only for one-to-one chats), the bot badges and counts,
// and the action buttons by chat kind.
#include "features/chat/views/chat_body.h"
#include "features/chat/views/chat_page_slots.h"
#include "tests/features/chat/chat_page/chat_page_env.h"

namespace chatpagetest {
namespace {

// Each test stores a chat's record, opens that chat and reads the header back as lists of button
// names and label texts, so both the contents and their order are checked. The page is built on
// the first show() and kept, so a later show() in the same test checks that the header follows a
// change of chat. Clicks are checked through the page slots, which the tests fill with lambdas
// that record the call.
class ChatHeaderTest : public ChatPageTest {
 protected:
  Gtk::Box& header() { return page_->body()->headerArea(); }
  void show(const chat::ChatInfo& info) {
    setInfo(info);
    openChat(info.chatId, info.chatType);
    if (!page_) showPage(1200);
    ASSERT_NE(page_->body(), nullptr);
  }
};

TEST_F(ChatHeaderTest, ButtonsByChatKind) {
  // The notice kind outranks the rest: big model and own creator are set too, which give the next
  // bot four buttons, yet only one is left here.
  auto notice = infoOf("b-n", proto::CT_BOT);
  notice.botType = proto::BOT_TYPE_NOTICE;
  notice.isBigModel = 1;
  notice.createBy = "u-me";
  show(notice);
  EXPECT_EQ(buttonNames(header()), std::vector<std::string>{"更多"});

  auto mine = infoOf("b-mine", proto::CT_BOT);
  mine.createBy = "u-me";
  mine.isBigModel = 1;
  show(mine);
  EXPECT_EQ(buttonNames(header()),
            (std::vector<std::string>{"清除上下文", "机器人设置", "分享", "更多"}));
  std::vector<Gtk::Image*> images;
  collect(header(), images);
  bool pictureShown = false;
  // Images of another storage type are passed over; among those holding a pixbuf, the last one
  // collected decides the result.
  for (auto* image : images) {
    if (image->get_storage_type() == Gtk::IMAGE_PIXBUF) {
      pictureShown = image->get_pixbuf()->get_width() == 20;
    }
  }
  EXPECT_TRUE(pictureShown) << "the bot settings picture, 20 by 20";

  // Neither created by the user nor a big model, so the settings and clear buttons both go.
  auto other = infoOf("b-other", proto::CT_BOT);
  other.createBy = "u-someone";
  show(other);
  EXPECT_EQ(buttonNames(header()), (std::vector<std::string>{"分享", "更多"}));

  show(infoOf("g-1", proto::CT_GROUP));
  EXPECT_EQ(buttonNames(header()), (std::vector<std::string>{"群文件挂载", "分享", "更多"}));

  show(infoOf("u-1", proto::CT_P2P));
  EXPECT_EQ(buttonNames(header()), std::vector<std::string>{"更多"});
}

TEST_F(ChatHeaderTest, ActionsReachTheirSlots) {
  std::vector<std::string> calls;
  auto& slots = chat::chatPageSlots();
  // The suffix is added only for a non-null parent, so the expected strings also prove that the
  // header hands over its window.
  slots.clearBotContext = [&](core::Container&, const chat::ChatRef& c, Gtk::Window* parent) {
    calls.push_back("clear " + c.chatId + (parent ? " in window" : ""));
  };
  slots.shareCard = [&](core::Container&, const chat::ChatRef& c, Gtk::Window* parent) {
    calls.push_back("share " + c.chatId + (parent ? " in window" : ""));
  };
  auto bot = infoOf("b-1", proto::CT_BOT);
  bot.isBigModel = 1;
  show(bot);
  std::vector<Gtk::Button*> buttons;
  collect(header(), buttons);
  // Clear, share, more, in that order; the clicks below go by index, so a new button for this kind
  // of bot shifts them.
  ASSERT_EQ(buttons.size(), 3u);
  buttons[0]->clicked();
  buttons[1]->clicked();
  buttons[2]->clicked();  // more: no home frame here, nothing happens
  EXPECT_EQ(calls, (std::vector<std::string>{"clear b-1 in window", "share b-1 in window"}));
}

TEST_F(ChatHeaderTest, StoppedAndDeletedBotShowsBothBadgesAndItsUserCount) {
  auto bot = infoOf("b-1", proto::CT_BOT);
  bot.name = "天气小助手";
  bot.isStop = 1;
  bot.delFlag = 1;
  // A count above a thousand is written out in full, as 1511.
  bot.headcount = 1511;
  show(bot);
  EXPECT_EQ(labelTexts(header()),
            (std::vector<std::string>{"天气小助手", "停用", "已删除", "用户数1511", "Bot"}));

  auto group = infoOf("g-1", proto::CT_GROUP);
  group.name = "栎桥产品讨论组";
  group.headcount = 8;
  group.isStop = 1;  // not a bot: no badge
  show(group);
  EXPECT_EQ(labelTexts(header()), (std::vector<std::string>{"栎桥产品讨论组", "成员8"}));
}

TEST_F(ChatHeaderTest, RemarkOnlyForOneToOneAndTheLiveIndicatorForGroupsWithRooms) {
  auto friendInfo = infoOf("u-1", proto::CT_P2P);
  friendInfo.name = "王芳";
  friendInfo.remarkName = "芳姐（同事）";
  show(friendInfo);
  EXPECT_EQ(labelTexts(header()), std::vector<std::string>{"芳姐（同事）"});

  auto group = infoOf("g-1", proto::CT_GROUP);
  group.name = "家庭群";
  group.remarkName = "不该显示";
  show(group);
  EXPECT_TRUE(hasText(header(), "家庭群"));
  EXPECT_FALSE(hasText(header(), "不该显示"));
  EXPECT_EQ(buttonNames(header()).size(), 3u);

  std::vector<std::string> opened;
  // The slot receives the chat's id, g-1, and not the room's id, r-1.
  chat::chatPageSlots().openGroupLiveRooms = [&](core::Container&, const std::string& id) {
    opened.push_back(id);
  };
  // The room arrives while the header is already showing three buttons. Once the loop has drained
  // there is a fourth, placed first, so the old indexes move up by one.
  container_->get(chat::groupLiveRoomsProvider, "g-1")->set({{{"roomId", "r-1"}}});
  testsupport::drainLoop();
  std::vector<Gtk::Button*> buttons;
  collect(header(), buttons);
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[0]->get_accessible()->get_name(), "通话房间");
  buttons[0]->clicked();
  EXPECT_EQ(opened, std::vector<std::string>{"g-1"});
}

}  // namespace
}  // namespace chatpagetest
