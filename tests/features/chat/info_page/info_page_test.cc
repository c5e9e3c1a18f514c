// What the chat information page shows by chat type and role, the widths of the views beside
// it, and the instruction reloads it starts.
#include <set>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/home/home_registry.h"
#include "core/proto/bot.pb.h"
#include "features/chat/chat_info_labels.h"
#include "features/chat/chat_load_slots.h"
#include "features/composer/composer_lists.h"
#include "tests/features/chat/info_page/info_page_env.h"
#include "tests/support/standin_composer_lists.h"

namespace {

using chat::ChatInfo;
using infopage::InfoPageTest;

// One record and what the page must make of it. An empty fill is allowed, because putInfo calls it
// only when it is set.
struct RoleCase {
  const char* name;
  proto::ChatType type;
  std::function<void(ChatInfo&)> fill;
  std::vector<std::string> shown;
  std::vector<std::string> hidden;
  bool ownerControls;  // camera layer and pencil
};

// The same page is switched through all the cases, so a row left over from the previous role would
// show up in the hidden list of the next one. Each case has its own chat id, built from its name,
// and therefore its own record.
TEST_F(InfoPageTest, RowsAndButtonsFollowTheChatTypeAndTheRole) {
  const std::vector<RoleCase> cases = {
      {"group owner with a board", proto::CT_GROUP,
       [](ChatInfo& i) {
         // Level 100 is the owner and 2 an administrator; a case that leaves the level alone is a
         // plain member. A baId other than 0 adds "退出社区" for the owner only, as the member case
         // with baId 7 shows.
         i.myLevel = 100;
         i.baId = 7;
       },
       {"群聊简介", "群聊信息", "分类", "我的群昵称", "群成员列表", "管理员列表", "邀请好友进群",
        "消息类型限制", "标签组设置", "进群免审核", "历史消息", "私有", "允许加入群推荐",
        "进群口令", "自动删除消息", "高级管理", "机器人列表", "机器人指令管理", "聊天会话",
        "消息免打扰", "置顶会话", "清空聊天记录", "退出社区", "解散群聊"},
       {"退出群", "举报", "加入黑名单", "备注"},
       true},
      {"group owner without a board", proto::CT_GROUP, [](ChatInfo& i) { i.myLevel = 100; },
       {"解散群聊"}, {"退出社区", "退出群", "举报"}, true},
      {"group administrator", proto::CT_GROUP, [](ChatInfo& i) { i.myLevel = 2; },
       {"邀请好友进群", "管理员列表", "进群免审核", "历史消息", "允许加入群推荐", "高级管理",
        "消息类型限制", "退出群", "举报"},
       {"解散群聊", "退出社区", "自动删除消息", "机器人指令管理"},
       false},
      {"group member", proto::CT_GROUP, [](ChatInfo& i) { i.baId = 7; },
       {"分类", "群成员列表", "私有", "进群口令", "机器人列表", "退出群", "举报"},
       {"解散群聊", "退出社区", "邀请好友进群", "管理员列表", "进群免审核", "历史消息",
        "允许加入群推荐", "高级管理", "自动删除消息", "机器人指令管理"},
       false},
      {"bot creator", proto::CT_BOT, [](ChatInfo& i) { i.createBy = chattest::kMyUserId; },
       {"机器人简介", "机器人信息", "机器人名称", "自动进群", "限制进群", "私有", "机器人相关",
        "使用者列表", "群列表", "停用机器人", "删除机器人"},
       {"举报", "恢复机器人", "解散群聊", "群聊信息"},
       true},
      {"stopped bot of its creator", proto::CT_BOT,
       [](ChatInfo& i) {
         // The creator stays the same and only isStop changes, which swaps the stop button for the
         // restore button while delete remains.
         i.createBy = chattest::kMyUserId;
         i.isStop = 1;
       },
       {"恢复机器人", "删除机器人"}, {"停用机器人", "举报"}, true},
      {"another user's bot", proto::CT_BOT, [](ChatInfo& i) { i.createBy = "someone"; },
       {"机器人名称", "删除机器人", "举报"},
       {"停用机器人", "自动进群", "限制进群", "私有", "机器人相关", "使用者列表"},
       false},
      {"one-to-one", proto::CT_P2P, {},
       {"备注", "设置备注", "聊天会话", "加入黑名单", "删除好友", "举报"},
       {"群聊简介", "机器人简介", "解散群聊", "退出群", "删除机器人", "停用机器人"},
       false},
  };
  // This chat has no published record, so the page is first built without one and has to pick up
  // the records of the cases afterwards.
  openChat("c1", proto::CT_GROUP);
  showPage();
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    openChat("c-" + std::string(c.name), c.type);
    putInfo("c-" + std::string(c.name), c.type, c.fill);
    uitest::settle();
    for (const std::string& text : c.shown) EXPECT_TRUE(shows(text)) << text;
    for (const std::string& text : c.hidden) EXPECT_FALSE(shows(text)) << text;
    // These two controls are looked up by accessible name, and named() skips widgets that are not
    // visible, so a hidden control counts as absent.
    EXPECT_EQ(named("更换头像") != nullptr, c.ownerControls);
    EXPECT_EQ(named("修改名称") != nullptr, c.ownerControls);
    // No panel key is set in this test, so no role may widen the drawer.
    EXPECT_EQ(page_->drawerWidth(), chat::kInfoMainWidth);
  }
}

// Both keys are set and the user is the bot's creator, which for an ordinary bot would bring the
// creator's rows and buttons. The notice type has to win over all of that: the width stays 304 and
// neither view is built.
TEST_F(InfoPageTest, NoticeBotShowsOnlyItsShortLayoutWhateverTheKeys) {
  container_->get(chat::chatInfoPanelProvider)->set(chat::kPanelBotFollowers);
  container_->get(chat::chatInfoSubPanelProvider)->set(chat::kSubPanelSelectBot);
  openChat("notice", proto::CT_BOT);
  putInfo("notice", proto::CT_BOT, [](ChatInfo& i) {
    i.botType = proto::BOT_TYPE_NOTICE;
    i.createBy = chattest::kMyUserId;
  });
  showPage();
  EXPECT_EQ(page_->drawerWidth(), 304);
  EXPECT_EQ(page_->firstLevelView(), nullptr);
  EXPECT_EQ(page_->secondLevelView(), nullptr);
  for (const char* text : {"ID: notice", "机器人简介", "聊天会话", "消息免打扰", "清空聊天记录"}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  for (const char* text : {"机器人信息", "机器人相关", "删除机器人", "停用机器人", "举报"}) {
    EXPECT_FALSE(shows(text)) << text;
  }
}

// No current chat is set here, so the panel must hold no label at all, not even an empty header.
TEST_F(InfoPageTest, NothingWithoutAnOpenChat) {
  showPage();
  EXPECT_EQ(uitest::findWidget(panel(), [](Gtk::Widget& w) {
              return dynamic_cast<Gtk::Label*>(&w) != nullptr;
            }),
            nullptr);
}

// The page alone is 304 wide and each view beside it adds 300, giving 604 with one view and 904
// with two. A second tap on the same row closes its view again.
TEST_F(InfoPageTest, ViewsBesideThePageSetItsWidth) {
  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) { i.myLevel = 100; });
  showPage();

  tapRow("群成员列表");
  EXPECT_EQ(page_->drawerWidth(), 604);
  // The fake view's label is its key, a colon and the chat id it was built with, so one comparison
  // checks both the chosen view and the chat handed to it.
  EXPECT_EQ(sideText(page_->firstLevelView()), "groupMember:g1");
  tapRow("群成员列表");
  EXPECT_EQ(page_->drawerWidth(), 304);
  EXPECT_EQ(page_->firstLevelView(), nullptr);

  // The group bot view's add-bot entry opens the second-level view beside it.
  tapRow("机器人列表");
  // The fake first-level view has no add-bot button to tap, so the second-level key is toggled
  // directly.
  chat::toggleChatInfoSubPanel(*container_, chat::kSubPanelSelectBot);
  uitest::settle();
  EXPECT_EQ(page_->drawerWidth(), 904);
  EXPECT_EQ(sideText(page_->secondLevelView()), "selectBot:g1");
  // Another first-level view closes the second-level one, taking the width from 904 to 604. The
  // sub-panel key must be emptied too, or the old view would come back beside the new one.
  tapRow("高级管理");
  EXPECT_EQ(page_->drawerWidth(), 604);
  EXPECT_EQ(sideText(page_->firstLevelView()), "groupAdvanced:g1");
  EXPECT_EQ(page_->secondLevelView(), nullptr);
  EXPECT_EQ(container_->get(chat::chatInfoSubPanelProvider)->get(), "");

  // A key nothing registered shows nothing and does not widen the drawer.
  chat::unregisterChatInfoSideView(chat::kPanelGroupMember);
  tapRow("群成员列表");
  // The key is stored although no view answers to it, so the width has to follow the views really
  // built and not the keys.
  EXPECT_EQ(container_->get(chat::chatInfoPanelProvider)->get(), chat::kPanelGroupMember);
  EXPECT_EQ(page_->drawerWidth(), 304);
}

// The open view's key is kept in the container, not in the page, so it survives both closing the
// page and changing the chat. The page decides on each change whether the key fits the type of the
// open chat.
TEST_F(InfoPageTest, AKeptViewShowsAgainOnlyForAChatOfItsType) {
  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP);
  showPage();
  tapRow("群成员列表");
  // The page is destroyed here, so the view seen for g2 below can only come from the stored key.
  closePage();

  openChat("g2", proto::CT_GROUP);
  putInfo("g2", proto::CT_GROUP);
  showPage();
  EXPECT_EQ(sideText(page_->firstLevelView()), "groupMember:g2");
  EXPECT_EQ(page_->drawerWidth(), 604);

  // A friend's chat gets no group page; the key waits for the next group.
  openChat("u1", proto::CT_P2P);
  putInfo("u1", proto::CT_P2P);
  uitest::settle();
  EXPECT_EQ(page_->firstLevelView(), nullptr);
  EXPECT_EQ(page_->drawerWidth(), 304);
  EXPECT_EQ(container_->get(chat::chatInfoPanelProvider)->get(), chat::kPanelGroupMember);
  // The record of g1 published at the start is still there, so opening the chat is enough to bring
  // the view back.
  openChat("g1", proto::CT_GROUP);
  uitest::settle();
  EXPECT_EQ(sideText(page_->firstLevelView()), "groupMember:g1");

  // The remark editor is a one-to-one view only.
  openChat("u1", proto::CT_P2P);
  uitest::settle();
  // This tap replaces the waiting group key with the remark key, which the bot chat opened next
  // has no view for.
  tapRow("设置备注");
  EXPECT_EQ(sideText(page_->firstLevelView()), "remarkSetting:u1");
  openChat("b1", proto::CT_BOT);
  putInfo("b1", proto::CT_BOT);
  uitest::settle();
  EXPECT_EQ(page_->firstLevelView(), nullptr);
}

// The page runs inside the real home frame here, to check that the drawer is allocated the width
// the page asks for and follows it when a view opens.
TEST_F(InfoPageTest, TheDrawerTakesThePageWidth) {
  // The registry is shared by the whole process, so it is emptied before and after: earlier
  // registrations must not interfere, and this page builder must not reach later tests.
  app::detail::clearHomeRegistry();
  app::registerEndDrawerPage(app::kChatInfoDrawer, [](core::Container& c) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<chat::ChatInfoPage>(c));
  });
  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP);
  auto* frame = Gtk::make_managed<app::HomeFrame>(*container_);
  replaceContent(*frame);
  frame->openEndDrawer();
  // The drawer reaches its size only after layout has run, so the width is polled. The page
  // pointer is tested first because the drawer may not have its page yet.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return frame->endDrawerPage() && frame->endDrawerPage()->get_allocated_width() == 304;
  })) << frame->endDrawerPage()->get_allocated_width();
  // The frame built this page itself and page_ is still null, so tapRow cannot be used and the
  // panel is toggled through the container.
  chat::toggleChatInfoPanel(*container_, chat::kPanelGroupMember);
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return frame->endDrawerPage()->get_allocated_width() == 604;
  })) << frame->endDrawerPage()->get_allocated_width();
  // Swapping in an empty box deletes the frame together with its drawer page before the registry
  // is emptied.
  replaceContent(*Gtk::make_managed<Gtk::Box>());
  app::detail::clearHomeRegistry();
}

// Each putInfo starts from a reset record, so fields set in one step do not carry over into the
// next.
TEST_F(InfoPageTest, HeaderAndRowValues) {
  openChat("100002", proto::CT_P2P);
  putInfo("100002", proto::CT_P2P, [](ChatInfo& i) {
    i.name = "王芳";
    i.remarkName = "芳姐";
    i.remarkPhone = "13900001111";
    i.remarkOther = R"([{"key":"公司","value":"栎桥科技"}])";
  });
  showPage();
  EXPECT_TRUE(shows("芳姐"));
  EXPECT_TRUE(shows("昵称: 王芳"));
  EXPECT_TRUE(shows("ID: 100002"));
  // valueOf returns the last label in the row that is not the title, and "<no row>" when the row
  // is missing, so a lost row fails here with a readable value.
  EXPECT_EQ(valueOf("备注名"), "芳姐");
  EXPECT_EQ(valueOf("手机号"), "13900001111");
  EXPECT_EQ(valueOf("公司"), "栎桥科技");

  // Without a remark: the name alone, no "昵称: " line and no remark rows.
  putInfo("100002", proto::CT_P2P, [](ChatInfo& i) { i.name = "王芳"; });
  uitest::settle();
  EXPECT_TRUE(shows("王芳"));
  EXPECT_FALSE(shows("昵称: 王芳"));
  EXPECT_FALSE(shows("备注名"));
  EXPECT_FALSE(shows("手机号"));

  // A remarkOther that is not a list of key/value texts adds no rows.
  for (const char* bad : {R"({"key":"公司","value":"x"})", R"([{"key":"公司","value":3}])",
                          "not json", R"(["公司"])"}) {
    putInfo("100002", proto::CT_P2P, [bad](ChatInfo& i) { i.remarkOther = bad; });
    uitest::settle();
    EXPECT_FALSE(shows("公司")) << bad;
    EXPECT_TRUE(shows("设置备注")) << bad;
  }

  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) {
    // The id decides, not the text: with categoryId 0 the row says "无" although a category name is
    // present.
    i.categoryId = 0;
    i.category = "兴趣";
    i.keyword = "";
    i.myLevel = 100;
    i.autoDeleteMessage = 30;
  });
  uitest::settle();
  EXPECT_EQ(valueOf("分类"), "无");
  EXPECT_EQ(valueOf("进群口令"), "未设置");
  EXPECT_EQ(valueOf("自动删除消息"), "一个月");
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) {
    i.categoryId = 12;
    i.category = "兴趣-羽毛球";
    i.keyword = "羽毛球";
    i.myLevel = 100;
    // 15 is not one of the offered periods, so the row reads "未知" and is not rounded to a
    // neighbour such as a week or a month.
    i.autoDeleteMessage = 15;
  });
  uitest::settle();
  EXPECT_EQ(valueOf("分类"), "兴趣-羽毛球");
  EXPECT_EQ(valueOf("进群口令"), "羽毛球");
  EXPECT_EQ(valueOf("自动删除消息"), "未知");
}

// Only exact day counts have a label. 15 lies between 7 and 30 and is still unknown, and so is a
// negative count.
TEST_F(InfoPageTest, AutoDeleteLabels) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "永不"},      {1, "一天"},   {7, "一周"},  {30, "一个月"}, {180, "六个月"},
      {365, "一年"},    {730, "两年"}, {15, "未知"}, {-1, "未知"}};
  for (const auto& [days, label] : cases) EXPECT_EQ(chat::autoDeleteLabel(days), label) << days;
}

// The switch shows a member the group's state, so it must follow the record both ways, 1 to on and
// 0 to off, while staying insensitive.
TEST_F(InfoPageTest, AMemberSeesThePrivateSwitchButCannotMoveIt) {
  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) { i.private_ = 1; });
  showPage();
  Gtk::Switch* sw = switchOf("私有");
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->get_active());
  EXPECT_FALSE(sw->is_sensitive());
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) { i.private_ = 0; });
  uitest::settle();
  // Looked up again because a published record redraws the panel, and the earlier pointer may
  // belong to a widget that is gone.
  sw = switchOf("私有");
  ASSERT_NE(sw, nullptr);
  EXPECT_FALSE(sw->get_active());
  // The owner's can move.
  putInfo("g1", proto::CT_GROUP, [](ChatInfo& i) { i.myLevel = 100; });
  uitest::settle();
  EXPECT_TRUE(switchOf("私有")->is_sensitive());
}

class InfoPageInstructionsTest : public InfoPageTest {
 protected:
  void SetUp() override {
    InfoPageTest::SetUp();
    if (IsSkipped()) return;
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    // SetUp runs for every test of the fixture, but the static initializer runs once per process,
    // so the lists are installed a single time.
    static const bool installed = [] {
      composer::installComposerLists();
      return true;
    }();
    (void)installed;
  }
  void TearDown() override {
    InfoPageTest::TearDown();
    lists_.reset();
  }
  // Draining the loop first lets requests already queued arrive, so that a surplus one is counted
  // too.
  std::size_t instructionRequests() {
    testsupport::drainLoop();
    return requestsTo(standin::kInstructionListPath);
  }
  std::unique_ptr<standin::ComposerListsStandin> lists_;
};

// A reload belongs to a page starting or its chat changing, not to a redraw. The count therefore
// goes 1 for b1, 2 for b2 and 3 for the reopened page.
TEST_F(InfoPageInstructionsTest, OpeningAndSwitchingChatsReloadTheInstructionsOnce) {
  openChat("b1", proto::CT_BOT);
  putInfo("b1", proto::CT_BOT, [](ChatInfo& i) { i.createBy = chattest::kMyUserId; });
  showPage();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return instructionRequests() == 1; }));

  // Views toggled and records published redraw without asking again.
  tapRow("使用者列表");
  tapRow("使用者列表");
  putInfo("b1", proto::CT_BOT, [](ChatInfo& i) { i.alwaysAgree = 1; });
  uitest::settle();
  EXPECT_EQ(instructionRequests(), 1u);

  // No record is published for b2, so the change of chat alone has to start the request.
  openChat("b2", proto::CT_BOT);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return instructionRequests() == 2; }));
  // The ids show that each request was for the chat open at that time, in order, and not for b1
  // twice.
  EXPECT_EQ(lists_->requestedIds(standin::ListKind::instructions),
            (std::vector<std::string>{"b1", "b2"}));

  // The drawer opened again asks once more.
  closePage();
  showPage();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return instructionRequests() == 3; }));
}

}  // namespace
