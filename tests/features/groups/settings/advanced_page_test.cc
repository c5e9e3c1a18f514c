// The advanced settings page: the shop entry status in its shapes, choosing a position in the
// bottom sheet, both switches on success, refusal and failure (the hide request carries the
// avatar), the owner's "转让群主" and the back arrow.
#include "features/groups/views/group_advanced_page.h"
#include "tests/features/groups/settings/settings_env.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/bottom_sheet.h"

namespace {

using groupsettings::kAdminGroup;
using groupsettings::kGroupAvatar;
using groupsettings::kOwnGroup;

// Works the advanced settings page through its visible rows: the helpers find a row by its title,
// tap it or read its switch, and always refer to the page last opened by showPage. A test loads
// the group's record first, opens the page, waits for the shop status answer and then acts.
// Results are checked in several places at once, namely the toast, the request sent, the group's
// record and the rebuilt row, because a refused change must leave the last two as they were.
class AdvancedPageTest : public groupsettings::GroupSettingsTest {
 protected:
  // Deletes the previous page, so a reference from an earlier call must not be used again. page_
  // is null until the first call, and the helpers below depend on it.
  groups::GroupAdvancedSettingsPage& showPage(const std::string& chatId) {
    for (Gtk::Widget* child : host_->get_children()) {
      host_->remove(*child);
      delete child;
    }
    page_ = Gtk::make_managed<groups::GroupAdvancedSettingsPage>(*container_, chatId);
    host_->pack_start(*page_, Gtk::PACK_SHRINK);
    page_->set_halign(Gtk::ALIGN_START);
    host_->show_all();
    uitest::settle();
    return *page_;
  }
  // Waits for the status answer to have been handled.
  void waitStatus(std::size_t count = 1) {
    // The count covers all status requests of the test so far, so a second page in the same test
    // has to wait for 2.
    ASSERT_TRUE(waitRequests(standin::kShopStatusEndpoint, count));
    settleAnswers();
    // Rebuilds the rows now, so that a label read next already reflects the answer.
    page_->rebuildNow();
  }
  // Climbs from the title label to the row around it. Null means that the title is not shown,
  // which is how a test checks that a row is absent.
  Gtk::Widget* rowOf(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(page_->rows(), title);
    for (Gtk::Widget* w = label; w; w = w->get_parent()) {
      if (w->get_style_context()->has_class("chat-info-row")) return w;
    }
    return nullptr;
  }
  void tapRow(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(page_->rows(), title);
    ASSERT_NE(label, nullptr) << title;
    // The nearest tap area at or above the label is used; a title without one fails the test
    // instead of being passed over.
    for (Gtk::Widget* w = label; w; w = w->get_parent()) {
      if (auto* tap = dynamic_cast<ui::TapArea*>(w)) {
        tap->activate();
        uitest::settle();
        return;
      }
    }
    FAIL() << title << " cannot be tapped";
  }
  Gtk::Switch* switchOf(const std::string& title) {
    // A rebuild may replace the rows, so the switch is looked up afresh on each call; a pointer
    // kept from before may no longer be valid.
    page_->rebuildNow();
    Gtk::Widget* row = rowOf(title);
    if (!row) return nullptr;
    return dynamic_cast<Gtk::Switch*>(uitest::findWidget(
        *row, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Switch*>(&w) != nullptr; }));
  }
  // The value is the last label in the row that is not the title. A row without a value gives an
  // empty string, a missing row "<no row>", so a failure tells the two apart.
  std::string shopLabel() {
    page_->rebuildNow();
    Gtk::Widget* row = rowOf(groups::kShopEntrySheetTitle);
    std::string last;
    if (!row) return "<no row>";
    uitest::findWidget(*row, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() != groups::kShopEntrySheetTitle) {
        last = l->get_text();
      }
      return false;
    });
    return last;
  }

  groups::GroupAdvancedSettingsPage* page_ = nullptr;
};

TEST_F(AdvancedPageTest, ShopEntryStatusInItsShapes) {
  load(kOwnGroup, proto::CT_GROUP);
  struct Case {
    std::string body;
    std::string label;
  };
  // The position may come as a number or as numeric text. A code other than 1, missing or null
  // data, text that is not wholly a number such as "2x", and a number far beyond an int such as
  // 1e300 all fall back to "关".
  const Case cases[] = {
      {R"({"code":1,"data":{"entryPosition":2}})", "悬浮"},
      {R"({"code":1,"data":{"entryPosition":"2"}})", "悬浮"},
      {R"({"code":1,"data":{"entryPosition":"1"}})", "功能面板"},
      {R"({"code":1,"data":{"entryPosition":"x"}})", "关"},
      {R"({"code":0,"data":{"entryPosition":2}})", "关"},
      {R"({"code":1})", "关"},
      {R"({"code":1,"data":{"entryPosition":null}})", "关"},
      {R"({"code":1,"data":{"entryPosition":2.0}})", "悬浮"},
      {R"({"code":1,"data":{"entryPosition":1e300}})", "关"},
      {R"({"code":1,"data":{"entryPosition":"2x"}})", "关"},
      {"not json", "关"},
  };
  // Each case opens a new page that asks once, so the total awaited grows by one per case, up to
  // 11.
  std::size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    settings_->setShopStatusBody(c.body);
    showPage(kOwnGroup);
    waitStatus(++asked);
    EXPECT_EQ(shopLabel(), c.label);
  }
  // A position outside the known ones is labelled as off too.
  EXPECT_EQ(groups::shopEntryLabel(7), "关");
}

TEST_F(AdvancedPageTest, ChoosingAPositionInTheSheet) {
  load(kOwnGroup, proto::CT_GROUP);
  settings_->setShopEntry(kOwnGroup, 1);
  showPage(kOwnGroup);
  waitStatus();
  ASSERT_EQ(shopLabel(), "功能面板");

  // The same position: the sheet closes and nothing is sent.
  tapRow(groups::kShopEntrySheetTitle);
  auto sheet = top();
  ASSERT_TRUE(sheet);
  ASSERT_NE(dynamic_cast<ui::BottomSheet*>(uitest::findWidget(*sheet->content(), [](Gtk::Widget& w) {
              return dynamic_cast<ui::BottomSheet*>(&w) != nullptr;
            })),
            nullptr);
  // The current row carries the check mark.
  auto* current = uitest::findButton(*sheet->content(), "功能面板");
  ASSERT_NE(current, nullptr);
  EXPECT_NE(uitest::findWidget(*current, [](Gtk::Widget& w) {
              return w.get_accessible() && w.get_accessible()->get_name() == "已选";
            }),
            nullptr);
  pressInTop("功能面板");
  settleAnswers();
  EXPECT_FALSE(dialogOpen());
  EXPECT_EQ(requestsTo(standin::kEditShopEndpoint), 0u);

  // Another position: sent, "设置成功", shown.
  tapRow(groups::kShopEntrySheetTitle);
  pressInTop("悬浮");
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{groups::kSettingSaved});
  // The position is sent as the number 2, and comparing the whole body also rules out extra keys.
  EXPECT_EQ(lastJson(standin::kEditShopEndpoint),
            (nlohmann::json{{"groupId", kOwnGroup}, {"entryPosition", 2}}));
  EXPECT_EQ(page_->shopEntryPosition(), 2);
  EXPECT_EQ(shopLabel(), "悬浮");

  // A refusal without msg, then a failure: the position stays.
  toasts_->closeAll();
  // Code 0 with an empty message: with no text from the server to show, the page falls back to its
  // general failure text.
  settings_->refuse(standin::kEditShopEndpoint, 0, "");
  tapRow(groups::kShopEntrySheetTitle);
  pressInTop("关");
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{groups::kSettingFailed});
  EXPECT_EQ(shopLabel(), "悬浮");
  toasts_->closeAll();
  // Code 1 with no message takes the refusal back, so that the next attempt fails by the
  // connection alone.
  settings_->refuse(standin::kEditShopEndpoint, 1, "");
  settings_->setOffline(standin::kEditShopEndpoint, true);
  tapRow(groups::kShopEntrySheetTitle);
  pressInTop("关");
  // The third request: "悬浮", the refused "关" and this one. The tap on the position already set
  // sent none.
  ASSERT_TRUE(waitRequests(standin::kEditShopEndpoint, 3));
  settleAnswers();
  // Unlike a refusal, a failed connection brings no toast here; the label is what shows that
  // nothing changed.
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(shopLabel(), "悬浮");
}

TEST_F(AdvancedPageTest, EscapeAndTheBarrierCloseTheSheetWithoutAChoice) {
  load(kOwnGroup, proto::CT_GROUP);
  showPage(kOwnGroup);
  waitStatus();
  tapRow(groups::kShopEntrySheetTitle);
  ASSERT_TRUE(dialogOpen());
  uitest::pressKey(window_->window(), GDK_KEY_Escape);
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  tapRow(groups::kShopEntrySheetTitle);
  auto sheet = top();
  ASSERT_TRUE(sheet);
  // A press high up, beside the sheet on the window's bottom edge.
  uitest::clickAt(*sheet->content(), 20, 20);
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  // One count at the end covers both ways of closing the sheet.
  EXPECT_EQ(requestsTo(standin::kEditShopEndpoint), 0u);
}

TEST_F(AdvancedPageTest, HideSwitchPublishesOnlyWhenAcceptedAndKeepsTheAvatar) {
  load(kOwnGroup, proto::CT_GROUP);
  showPage(kOwnGroup);
  waitStatus();
  ASSERT_FALSE(switchOf("隐藏群成员")->get_active());

  // Any message that comes with a refusal is to be shown word for word, unlike the empty one
  // further down.
  actions_->refuse(standin::kEditGroupEndpoint, 3, "没有权限");
  switchOf("隐藏群成员")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有权限"});
  // set_active has already flipped the widget, so the record is checked as well as the switch,
  // which must go back to what the record says.
  EXPECT_EQ(info(kOwnGroup).hideMember, 0);
  EXPECT_FALSE(switchOf("隐藏群成员")->get_active());

  toasts_->closeAll();
  // The refusal is taken back before going offline, so this round tests the failed connection and
  // nothing else.
  actions_->refuse(standin::kEditGroupEndpoint, 1, "");
  actions_->setOffline(standin::kEditGroupEndpoint, true);
  switchOf("隐藏群成员")->set_active(true);
  ASSERT_TRUE(waitRequests(standin::kEditGroupEndpoint, 2));
  settleAnswers();
  EXPECT_EQ(info(kOwnGroup).hideMember, 0);
  EXPECT_FALSE(switchOf("隐藏群成员")->get_active());

  actions_->setOffline(standin::kEditGroupEndpoint, false);
  // Read after the two failed attempts, so the one extra publish belongs to the accepted change; a
  // second publish for the same change would fail the test.
  const int before = publishes(kOwnGroup);
  switchOf("隐藏群成员")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return info(kOwnGroup).hideMember == 1; }));
  EXPECT_EQ(publishes(kOwnGroup), before + 1);
  EXPECT_TRUE(switchOf("隐藏群成员")->get_active());
  // The edit request carries the group's other fields along with the switch. A field left out
  // would arrive as its protobuf default, an empty string or 0, so each is compared with the value
  // the record had.
  auto sent = lastProto<proto::GroupEditRequest>(standin::kEditGroupEndpoint);
  EXPECT_EQ(sent.hidemember(), 1);
  EXPECT_EQ(sent.avatarurl(), kGroupAvatar);
  EXPECT_EQ(sent.name(), std::string("群") + kOwnGroup);
  EXPECT_EQ(sent.introduction(), "欢迎");
  EXPECT_EQ(sent.category(), "兴趣-羽毛球");
  EXPECT_EQ(sent.blockfriends(), 1);
  // The record published after the change must still hold the avatar, not only the request.
  EXPECT_EQ(info(kOwnGroup).avatarUrl, kGroupAvatar);
}

TEST_F(AdvancedPageTest, UploadSwitchChangesOnlyOnCodeOne) {
  load(kOwnGroup, proto::CT_GROUP);
  showPage(kOwnGroup);
  waitStatus();
  const char* title = "禁止群成员上传群云盘";
  struct Case {
    int code;
    std::string msg;
    bool offline;
    std::vector<std::string> toast;
  };
  // Three ways to fail: a refusal with a message shows that message, one without it shows the
  // general text, and a lost connection shows nothing.
  const Case refusals[] = {{0, "只有群主可以设置", false, {"只有群主可以设置"}},
                           {0, "", false, {groups::kSettingFailed}},
                           {1, "", true, {}}};
  std::size_t sent = 0;
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.msg);
    toasts_->closeAll();
    // Both settings are written in every round, so that nothing from the previous case stays in
    // force.
    settings_->refuse(standin::kStopUploadEndpoint, c.code, c.msg);
    settings_->setOffline(standin::kStopUploadEndpoint, c.offline);
    switchOf(title)->set_active(true);
    // The request is awaited first, since in the offline case there is no toast to wait for; the
    // total reaches 3 after the last case.
    ASSERT_TRUE(waitRequests(standin::kStopUploadEndpoint, ++sent));
    settleAnswers();
    EXPECT_EQ(toastTexts(), c.toast);
    EXPECT_EQ(info(kOwnGroup).stopMemberUploadGroupFile, 0);
    EXPECT_FALSE(switchOf(title)->get_active());
  }
  // The last case left the code at 1, so only the connection has to be restored for the change to
  // be accepted.
  settings_->setOffline(standin::kStopUploadEndpoint, false);
  switchOf(title)->set_active(true);
  ASSERT_TRUE(waitFor([&] { return info(kOwnGroup).stopMemberUploadGroupFile == 1; }));
  EXPECT_EQ(lastJson(standin::kStopUploadEndpoint),
            (nlohmann::json{{"groupId", kOwnGroup}, {"stopMemberUploadGroupFile", 1}}));
  EXPECT_TRUE(switchOf(title)->get_active());
}

TEST_F(AdvancedPageTest, OwnerTransferAndTheBackArrowWriteThePanelKeys) {
  // In this group the viewer gets the hide switch and the shop row, but not the transfer row.
  load(kAdminGroup, proto::CT_GROUP);
  showPage(kAdminGroup);
  waitStatus();
  EXPECT_NE(rowOf("隐藏群成员"), nullptr);
  EXPECT_NE(rowOf(groups::kShopEntrySheetTitle), nullptr);
  EXPECT_EQ(rowOf("转让群主"), nullptr);

  load(kOwnGroup, proto::CT_GROUP);
  showPage(kOwnGroup);
  // The page of the first group has already asked once, so this page's answer belongs to the
  // second request.
  waitStatus(2);
  auto panel = container_->get(chat::chatInfoPanelProvider);
  auto sub = container_->get(chat::chatInfoSubPanelProvider);
  panel->set(chat::kPanelGroupAdvanced);
  // Given a value beforehand, so that the empty string expected after the tap shows it was cleared
  // and not merely unset.
  sub->set(chat::kSubPanelSelectBot);
  tapRow("转让群主");
  EXPECT_EQ(panel->get(), chat::kPanelGroupTransfer);
  EXPECT_EQ(sub->get(), "");

  // The tap moved the panel on to the transfer page, so it is set back before the arrow is tried.
  panel->set(chat::kPanelGroupAdvanced);
  auto* back = dynamic_cast<Gtk::Button*>(uitest::findWidget(*page_, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_accessible()->get_name() == "返回";
  }));
  ASSERT_NE(back, nullptr);
  back->clicked();
  EXPECT_EQ(panel->get(), "");
}

TEST_F(AdvancedPageTest, RegisteredBesideTheChatInformationPage) {
  const auto* build = chat::chatInfoSideView(chat::kPanelGroupAdvanced, proto::CT_GROUP);
  ASSERT_NE(build, nullptr);
  // The first value is null, so the builder has to manage with the group id alone.
  Gtk::Widget* view = (*build)(*container_, {nullptr, kOwnGroup});
  ASSERT_NE(dynamic_cast<groups::GroupAdvancedSettingsPage*>(view), nullptr);
  // The view was never put into a container, so no parent will free it and the test has to.
  delete view;
}

}  // namespace
