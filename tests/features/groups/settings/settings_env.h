// The group settings against the stand-in: the chat information records, the chat
// information actions (edit-group, edit-bot) and the group settings endpoints, a shown
// window whose content holds the dialogs, and the toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/launch.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/groups/group_settings.h"
#include "features/groups/install.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_chat_info_actions.h"
#include "tests/support/standin_group_settings.h"
#include "tests/features/groups/group_snapshots.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace groupsettings {

inline constexpr char kOwnGroup[] = "200001";
inline constexpr char kAdminGroup[] = "200002";
inline constexpr char kBot[] = "300007";
inline constexpr char kGroupAvatar[] = "https://img.example/g.png";

class GroupSettingsTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function before the base fixture is set up. TearDown repeats
    // the display check so that it does not take down what was never built.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    actions_ = std::make_unique<standin::ChatInfoActionsStandin>(*service_, *info_);
    settings_ = std::make_unique<standin::GroupSettingsStandin>(*service_, *info_);
    putRecords();
    groups::installGroupSettings();
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
    host_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host_->set_size_request(1000, 760);
    window_->setContent(*host_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Dialogs are closed while host_ still exists, since openDialogs finds them through it.
    for (auto& d : ui::openDialogs(*host_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    // The panel providers are cleared before the base TearDown runs, while container_ can still be
    // used.
    container_->get(chat::chatInfoPanelProvider)->set("");
    container_->get(chat::chatInfoSubPanelProvider)->set("");
    ChatServiceTest::TearDown();
    settings_.reset();
    actions_.reset();
  }

  void putRecords() {
    for (const char* id : {kOwnGroup, kAdminGroup}) {
      proto::Group group;
      group.set_groupid(id);
      group.set_name(std::string("群") + id);
      group.set_avatarurl(kGroupAvatar);
      group.set_introduction("欢迎");
      // Level 100 goes to the own group and 2 to the admin group; the other properties are the
      // same, so a difference between the two comes from the level.
      group.set_mylevel(std::string(id) == kOwnGroup ? 100 : 2);
      group.set_category("兴趣-羽毛球");
      group.set_categoryid(12);
      group.set_private_(1);
      group.set_alwaysagree(1);
      group.set_readhistory(1);
      group.set_hidemember(0);
      group.set_blockfriends(1);
      group.set_keyword("羽毛球");
      group.set_autodeletemessage(30);
      group.set_mygroupnickname("老王");
      group.set_msgtypelimit("2,4");
      info_->putGroup(group);
    }
    proto::Bot bot;
    bot.set_botid(kBot);
    bot.set_botname("智能助手");
    bot.set_botavatar("https://img.example/b.png");
    bot.set_botdescription("问我吧");
    bot.set_createby(chattest::kMyUserId);
    bot.set_private_(1);
    bot.set_alwaysagree(1);
    bot.set_grouplimit(1);
    info_->putBot(bot);
  }

  // Loads the chat's record from the stand-in and counts its publishes from then on.
  void load(const std::string& chatId, proto::ChatType type) {
    // Counting starts before the load is launched, and the wait is for one publish above the count
    // at that moment, so a second load of the same chat waits for its own publish.
    countPublishes(chatId);
    const int before = publishes_[chatId];
    auto run = core::launch(notifier(chatId)->loadChatInfo(type));
    ASSERT_TRUE(waitForPublishes(chatId, before + 1)) << chatId;
    testsupport::drainLoop();
  }
  int publishes(const std::string& chatId) { return publishes_[chatId]; }
  void change(const std::string& chatId, const std::function<void(chat::ChatInfo&)>& fill) {
    groups::changeChatInfo(*container_, chatId, fill);
  }

  // Settles first so that a dialog just opened or closed is accounted for. The topmost one is last
  // in the list; null means none is open.
  std::shared_ptr<ui::DialogRoute> top() {
    uitest::settle();
    auto open = ui::openDialogs(*host_);
    return open.empty() ? nullptr : open.back();
  }
  bool dialogOpen() { return top() != nullptr; }
  // Finds the first widget of class D inside the top dialog, or null when none is open or the top
  // one is of another kind. The plain pointer does not keep the dialog alive, so tests fetch it
  // again after a dialog may have closed.
  template <class D>
  D* topAs() {
    auto route = top();
    if (!route || !route->content()) return nullptr;
    return dynamic_cast<D*>(uitest::findWidget(
        *route->content(), [](Gtk::Widget& w) { return dynamic_cast<D*>(&w) != nullptr; }));
  }
  void pressInTop(const std::string& label) {
    auto route = top();
    ASSERT_TRUE(route && route->content()) << label;
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*route->content(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
  }
  bool waitFor(const std::function<bool()>& done) { return testsupport::runLoopUntil(done); }
  // The count is a total and not an increase: callers who want one more request pass the earlier
  // count plus one.
  bool waitRequests(const char* path, std::size_t count) {
    return waitFor([&] { return requestsTo(path) >= count; });
  }
  // Lets an answer that must not change anything arrive and be handled.
  void settleAnswers() {
    // Several rounds, because handling an answer can queue work for the widgets and the other way
    // round; a single pass could stop in between.
    for (int i = 0; i < 5; ++i) {
      testsupport::drainLoop();
      uitest::settle();
    }
  }
  nlohmann::json lastJson(const char* path) {
    // Without a request this yields a null value, and parsing runs with exceptions off, so a
    // malformed body fails the comparison instead of throwing.
    auto sent = service_->requestsTo(path);
    return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body, nullptr, false);
  }
  template <class M>
  M lastProto(const char* path) {
    M message;
    auto sent = service_->requestsTo(path);
    // Without a request the message keeps its default values, so a missing request shows up as
    // empty fields in the comparisons.
    if (!sent.empty()) message.ParseFromString(sent.back().body);
    return message;
  }

  void snap(Gtk::Widget& widget, const std::string& name) {
    groupstest::snapLightAndDark(widget, "group_settings/" + name);
  }

  std::unique_ptr<standin::ChatInfoActionsStandin> actions_;
  std::unique_ptr<standin::GroupSettingsStandin> settings_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* host_ = nullptr;
};

}  // namespace groupsettings
