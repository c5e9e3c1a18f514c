// The group bot list: status and actions by the viewer's level, the placeholder, the invite
// key, opening a bot's chat, removal and the settings form's save.
#include <gtkmm/label.h>

#include "app/neighbours/bot_settings_form.h"
#include "features/chat/group_bots.h"
#include "features/composer/instruction_list.h"
#include "features/groups/group_bots_api.h"
#include "features/groups/views/group_bot_permission_dialog.h"
#include "features/groups/install.h"
#include "features/groups/views/group_bots_page.h"
#include "features/groups/views/group_instruction_page.h"
#include "tests/features/groups/bots/group_bots_env.h"
#include "tests/support/standin_conversations.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/small_confirm.h"

namespace groupbots {
namespace {

using groups::GroupBotListPage;

constexpr char kForm[] = R"([{"id":"c1","type":"input","propsValue":{"label":"城市"}}])";

// rowOf(), actionShown() and shownBotIds() all go through page_, so a test must place a page
// before calling them.
class GroupBotListTest : public GroupBotsTest {
 protected:
  void SetUp() override {
    GroupBotsTest::SetUp();
    // A skipped base SetUp returns before lists_ is created, so going on here would dereference a
    // null pointer.
    if (IsSkipped()) return;
    // Stopped and banned, banned, normal with a form, normal without one.
    lists_->putGroupBots(kGroup,
                         {groupBot("b1", "翻译官", 1, 1), groupBot("b2", "提醒小秘", 0, 1),
                          groupBot("b3", "天气小助手", 0, 0, kForm), groupBot("b4", "代码助手")},
                         {groupInstruction(31, "b3", "天气小助手", "天气"),
                          groupInstruction(41, "b4", "代码助手", "解释代码")},
                         {});
  }
  void TearDown() override {
    // The slot outlives the test body, and the opener a test puts there captures that test's
    // locals by reference. Clearing it keeps a later test from calling into a dead stack frame.
    app::botSettingsFormSlot().open = nullptr;
    GroupBotsTest::TearDown();
  }

  // Waits for the placeholder to go and for row 0 to exist, so it suits only a group with at least
  // one bot; the empty group test places its page itself. A timeout is recorded as a failure but
  // does not stop the test.
  GroupBotListPage* open() {
    page_ = place(Gtk::make_managed<GroupBotListPage>(*container_, kGroup));
    EXPECT_TRUE(waitFor([&] { return !page_->showsPlaceholder() && rowOf(0); }));
    uitest::settle();
    return page_;
  }
  Gtk::Widget* rowOf(int index) { return page_->rowWidget(index); }
  // The visible flag covers only the button itself, while being mapped also needs its parents to
  // be shown, so both are checked. A missing row or button counts as not shown.
  bool actionShown(int index, const char* label) {
    Gtk::Widget* row = rowOf(index);
    Gtk::Widget* b = row ? findIconButton(*row, label) : nullptr;
    return b && b->get_visible() && b->get_mapped();
  }
  std::vector<std::string> shownBotIds() {
    std::vector<std::string> ids;
    for (const auto& bot : page_->bots()) ids.push_back(bot.botid());
    return ids;
  }
  // Reads the composer's own list for this group rather than the page, which lets a test see that
  // a change made on the page reached the composer.
  std::vector<std::string> composerInstructions() {
    std::vector<std::string> names;
    for (const auto& i : container_->get(composer::instructionListProvider, kGroup)->get()) {
      names.push_back(i.name());
    }
    return names;
  }

  // Borrowed: the managed widget belongs to the window's box once placed. The next place() removes
  // it from there, so a pointer kept from an earlier open() must not be used afterwards.
  GroupBotListPage* page_ = nullptr;
};

TEST_F(GroupBotListTest, StatusAndActionsFollowTheViewersLevel) {
  struct Case {
    const char* who;
    int level;
    bool manage;
  } cases[] = {{"owner", 100, true}, {"administrator", 2, true}, {"member", 0, false}};
  for (const auto& c : cases) {
    // The level is set before the page is built, so each round checks a fresh page; a level change
    // under an open page is covered by the empty group test.
    setLevel(c.level);
    open();
    EXPECT_EQ(page_->canManage(), c.manage) << c.who;
    EXPECT_EQ(page_->inviteButton() != nullptr, c.manage) << c.who;
    // Expected text by row. b1 is both stopped and banned and reads "已停用", so being stopped wins
    // over the ban; b2 is only banned and reads "异常".
    const char* statuses[] = {"已停用", "异常", "正常使用", "正常使用"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(rowOf(i), nullptr) << c.who << i;
      auto* status = dynamic_cast<Gtk::Label*>(uitest::findLabel(*rowOf(i), statuses[i]));
      ASSERT_NE(status, nullptr) << c.who << i;
      // Rows 0 and 1 are the stopped and the banned bot; the two normal rows must not carry the
      // alert style.
      EXPECT_EQ(status->get_style_context()->has_class("alert"), i < 2) << c.who << i;
      // Only the bot with a form offers "设置", and only to a manager.
      EXPECT_EQ(actionShown(i, "设置"), c.manage && i == 2) << c.who << i;
      EXPECT_EQ(actionShown(i, "权限"), c.manage) << c.who << i;
      EXPECT_EQ(actionShown(i, "移除"), c.manage) << c.who << i;
    }
    if (c.level == 100) snap(*page_, "bot_list_owner");
    if (c.level == 0) snap(*page_, "bot_list_member");
  }
}

TEST_F(GroupBotListTest, PlaceholderUntilTheListArrivesAndAnEmptyGroup) {
  // Replaces the four bots of the fixture with an empty group.
  lists_->putGroupBots(kGroup, {}, {}, {});
  // Without the delay the answer could arrive while place() settles, and the placeholder would be
  // gone before it is checked.
  lists_->setDelay(std::chrono::milliseconds(300));
  page_ = place(Gtk::make_managed<GroupBotListPage>(*container_, kGroup));
  EXPECT_TRUE(page_->showsPlaceholder());
  EXPECT_NE(uitest::findButton(*page_, groups::kGroupBotsPlaceholder), nullptr);
  // The viewer is the owner here, so the missing button comes from the pending load and not from
  // the level.
  EXPECT_EQ(page_->inviteButton(), nullptr);
  ASSERT_TRUE(waitFor([&] { return !page_->showsPlaceholder(); }));
  // No bots: a manager sees only the invitation, a member an empty list.
  EXPECT_TRUE(page_->bots().empty());
  EXPECT_NE(page_->inviteButton(), nullptr);
  // The page stays open while the level drops to member: the invitation has to go without a new
  // page, and the empty list must not turn back into the placeholder.
  setLevel(0);
  uitest::settle();
  EXPECT_EQ(page_->inviteButton(), nullptr);
  EXPECT_FALSE(page_->showsPlaceholder());
}

TEST_F(GroupBotListTest, InviteTogglesTheSecondLevelKey) {
  open();
  auto sub = container_->get(chat::chatInfoSubPanelProvider);
  auto* invite = dynamic_cast<Gtk::Button*>(page_->inviteButton());
  ASSERT_NE(invite, nullptr);
  // The first click writes the bot selection key into the shared sub panel provider and the
  // second, with that key already set, writes the empty string.
  invite->clicked();
  EXPECT_EQ(sub->get(), chat::kSubPanelSelectBot);
  invite->clicked();
  EXPECT_EQ(sub->get(), "");
}

TEST_F(GroupBotListTest, ARowTapOpensTheBotsChatButAnActionDoesNot) {
  // Records conversation sort changes, which the test uses as the sign that a chat was opened. It
  // holds b4, the bot of row 3.
  standin::ConversationsStandin conversations(
      *service_, {standin::conversationEntry("b4", proto::CT_BOT, "代码助手")});
  // The owner's "权限" opens the dialog and no chat.
  open();
  Gtk::Widget* rights = findIconButton(*rowOf(3), "权限");
  ASSERT_NE(rights, nullptr);
  uitest::clickMiddle(*rights);
  EXPECT_NE(topAs<groups::GroupBotPermissionDialog>(), nullptr);
  // The dialog is closed first, so that the later click goes to the row and not to the dialog.
  top()->pop();
  // A member taps the row.
  setLevel(0);
  uitest::settle();
  // The tap area is looked up after the level change has settled, so the click uses the row as a
  // member sees it.
  Gtk::Widget* tap = uitest::findWidget(
      *rowOf(3), [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w) != nullptr; });
  ASSERT_NE(tap, nullptr);
  uitest::clickMiddle(*tap);
  ASSERT_TRUE(waitFor([&] { return !conversations.sortChanges().empty(); }));
  // Exactly one entry: had the earlier click on "权限" opened the chat as well, b4 would be expected
  // twice.
  EXPECT_EQ(conversations.sortChanges(), std::vector<std::string>{"b4"});
}

TEST_F(GroupBotListTest, RemovalToastsReloadsAndAFailureChangesNothing) {
  open();
  // A refusal shows the server's text and still reloads.
  service_->on("POST", standin::kRemoveGroupBotEndpoint, [](const standin::RecordedRequest&) {
    // Code 0 with a text is a refusal for this endpoint; the settings save further down treats the
    // same code as success.
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "无权移除该机器人")};
  });
  // Counted before the removal, so that one more list request proves the reload.
  std::size_t lists = requestsTo(standin::kGroupBotsPath);
  page_->confirmRemove(3);
  auto* confirm = topAs<ui::TargetConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(uitest::findLabel(*confirm, ui::targetConfirmQuestion("代码助手", "确认移除", "")),
            nullptr);
  // The lookup above builds its text with the same helper and would pass with a wrong wording, so
  // the literal text is checked too.
  EXPECT_EQ(ui::targetConfirmQuestion("代码助手", "确认移除", ""), "确认移除 代码助手 ?");
  pressInTop("确 认");
  ASSERT_TRUE(waitToast("无权移除该机器人"));
  EXPECT_TRUE(waitRequests(standin::kGroupBotsPath, lists + 1));
  // Old toasts are cleared because the next part expects none at all.
  toasts_->closeAll();

  // A failed request shows nothing and loads nothing.
  service_->on("POST", standin::kRemoveGroupBotEndpoint, [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  // The refusal caused a reload, and confirmRemove(3) needs all four rows to be back. The list
  // requests are counted after this for the same reason.
  ASSERT_TRUE(waitFor([&] { return shownBotIds().size() == 4; }));
  lists = requestsTo(standin::kGroupBotsPath);
  const std::size_t removals = requestsTo(standin::kRemoveGroupBotEndpoint);
  page_->confirmRemove(3);
  pressInTop("确 认");
  // Nothing visible marks a failed removal, so the test waits for the request itself and lets the
  // answers settle before checking that no toast and no list request followed.
  ASSERT_TRUE(waitRequests(standin::kRemoveGroupBotEndpoint, removals + 1));
  settleAnswers();
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(requestsTo(standin::kGroupBotsPath), lists);

  // Accepted: the bot leaves the list and its instructions leave the composer.
  admin_ = std::make_unique<standin::GroupBotAdminStandin>(*service_, lists_->groupLists());
  // Puts both stored instructions into the composer first. Going from "天气" and "解释代码" to "天气"
  // alone then shows that removing b4 reached the composer.
  container_->get(composer::instructionListProvider, kGroup)->set(
      lists_->groupLists().groups->at(kGroup).instructions);
  page_->confirmRemove(3);
  pressInTop("确 认");
  ASSERT_TRUE(waitToast(groups::kRemoveBotDone));
  EXPECT_TRUE(waitFor([&] { return shownBotIds() == std::vector<std::string>{"b1", "b2", "b3"}; }));
  EXPECT_TRUE(waitFor([&] { return composerInstructions() == std::vector<std::string>{"天气"}; }));
  EXPECT_EQ(lastJson(standin::kRemoveGroupBotEndpoint),
            (nlohmann::json{{"groupId", kGroup}, {"botId", "b4"}}));
}

TEST_F(GroupBotListTest, TheSettingsFormsSaveSendsItAndFollowsTheAnswer) {
  // Holds what the page hands to the form opener. No real form is shown; the test calls onSave
  // itself, as a form would on saving.
  struct Opened {
    std::string chatId, botId;
    std::function<void(const std::string&)> onSave;
  } opened;
  app::botSettingsFormSlot().open = [&](Gtk::Window* parent, core::Container&,
                                        const std::string& chatId, const std::string& botId,
                                        std::function<void(const std::string&)> onSave) {
    EXPECT_NE(parent, nullptr);
    opened = {chatId, botId, std::move(onSave)};
  };
  open();
  Gtk::Widget* settings = findIconButton(*rowOf(2), "设置");
  ASSERT_NE(settings, nullptr);
  uitest::clickMiddle(*settings);
  // Stops here if the click opened nothing, since calling an empty std::function throws.
  ASSERT_TRUE(opened.onSave);
  EXPECT_EQ(opened.chatId, kGroup);
  EXPECT_EQ(opened.botId, "b3");

  // Any code but -1 is success: a reload and "设置成功".
  service_->on("POST", standin::kSendSettingJsonEndpoint, [](const standin::RecordedRequest&) {
    // Code 0 is used on purpose: it is not 1, yet the page must still take it as success.
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "")};
  });
  std::size_t lists = requestsTo(standin::kGroupBotsPath);
  opened.onSave(R"({"c1":{"id":"c1","type":"input","label":"城市","value":"上海"}})");
  ASSERT_TRUE(waitToast("设置成功"));
  EXPECT_TRUE(waitRequests(standin::kGroupBotsPath, lists + 1));
  // settingJson travels as a string holding JSON, exactly as the form passed it, not as a nested
  // object.
  EXPECT_EQ(lastJson(standin::kSendSettingJsonEndpoint),
            (nlohmann::json{{"id", "b3"},
                            {"groupId", kGroup},
                            {"settingJson",
                             R"({"c1":{"id":"c1","type":"input","label":"城市","value":"上海"}})"}}));
  // A "设置成功" left over from the first save would make the last check of this test fail.
  toasts_->closeAll();

  // -1 shows the server's text and nothing else changes.
  service_->on("POST", standin::kSendSettingJsonEndpoint, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, -1, "表单已过期")};
  });
  lists = requestsTo(standin::kGroupBotsPath);
  opened.onSave("{}");
  ASSERT_TRUE(waitToast("表单已过期"));
  settleAnswers();
  // The count is read after the answers have settled, so a late reload would be noticed.
  EXPECT_EQ(requestsTo(standin::kGroupBotsPath), lists);
  EXPECT_FALSE(toastShown("设置成功"));
}

TEST_F(GroupBotListTest, ThePagesStandUnderTheirKeysForGroupsOnly) {
  // Registers the page builders, so it has to run before the lookups by panel key and chat type.
  groups::installGroupBots();
  chat::ChatInfoSideArgs args;
  args.chatId = kGroup;
  const auto* bots = chat::chatInfoSideView(chat::kPanelGroupBot, proto::CT_GROUP);
  const auto* instructions = chat::chatInfoSideView(chat::kPanelBotInstruction, proto::CT_GROUP);
  ASSERT_TRUE(bots && instructions);
  Gtk::Widget* botPage = (*bots)(*container_, args);
  Gtk::Widget* instructionPage = (*instructions)(*container_, args);
  EXPECT_NE(dynamic_cast<GroupBotListPage*>(botPage), nullptr);
  EXPECT_NE(dynamic_cast<groups::GroupInstructionSettingsPage*>(instructionPage), nullptr);
  EXPECT_EQ(chat::chatInfoSideView(chat::kPanelGroupBot, proto::CT_BOT), nullptr);
  // The pages were never put into a container that would own them, so the test deletes them
  // itself.
  delete botPage;
  delete instructionPage;
}

}  // namespace
}  // namespace groupbots
