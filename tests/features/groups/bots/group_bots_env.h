// The group bot pages against the stand-in: the composer's group lists (v1/group/bot-list)
// with the bot management endpoints over them, the group's record at the viewer's level, a
// shown window that hosts a page and its dialogs, and the toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_group_bot_admin.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"

namespace groupbots {

inline constexpr char kGroup[] = "200001";

inline proto::Bot groupBot(const std::string& id, const std::string& name, int isStop = 0,
                           int banId = 0, const std::string& settingJson = "") {
  proto::Bot bot;
  bot.set_botid(id);
  bot.set_botname(name);
  bot.set_isstop(isStop);
  bot.set_banid(banId);
  bot.set_settingjson(settingJson);
  return bot;
}

inline proto::Instruction groupInstruction(std::int64_t id, const std::string& botId,
                                           const std::string& botName, const std::string& name) {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(botId);
  i.set_botname(botName);
  i.set_name(name);
  return i;
}

// An icon button by its hover text (also its accessible name).
inline Gtk::Button* findIconButton(Gtk::Widget& root, const std::string& text) {
  return dynamic_cast<Gtk::Button*>(uitest::findWidget(root, [&](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == text;
  }));
}

class GroupBotsTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    admin_ = std::make_unique<standin::GroupBotAdminStandin>(*service_, lists_->groupLists());
    setLevel(100);
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
    host_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    host_->set_size_request(1000, 760);
    window_->setContent(*host_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    for (auto& d : ui::openDialogs(*host_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    container_->get(chat::chatInfoPanelProvider)->set("");
    container_->get(chat::chatInfoSubPanelProvider)->set("");
    ChatServiceTest::TearDown();
    admin_.reset();
    lists_.reset();
  }

  // The viewer's level in the group (100 owner, 2 administrator, 0 member).
  void setLevel(int level) {
    chat::ChatInfo group;
    group.chatId = kGroup;
    group.loading = false;
    group.chatType = proto::CT_GROUP;
    group.name = "产品讨论组";
    group.myLevel = level;
    chat::updateChatInfo(*notifier(kGroup), group);
  }

  // Puts `widget` into the window (replacing what was there) and lets it lay out.
  template <class W>
  W* place(W* widget) {
    for (Gtk::Widget* child : host_->get_children()) host_->remove(*child);
    host_->pack_start(*widget, Gtk::PACK_EXPAND_WIDGET);
    host_->show_all();
    uitest::settle();
    return widget;
  }

  std::shared_ptr<ui::DialogRoute> top() {
    uitest::settle();
    auto open = ui::openDialogs(*host_);
    return open.empty() ? nullptr : open.back();
  }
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
  bool waitRequests(const char* path, std::size_t count) {
    return waitFor([&] { return requestsTo(path) >= count; });
  }
  bool toastShown(const std::string& text) {
    auto t = toastTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool waitToast(const std::string& text) {
    return waitFor([&] { return toastShown(text); });
  }
  // Lets an answer that must not change anything arrive and be handled.
  void settleAnswers() {
    for (int i = 0; i < 5; ++i) {
      testsupport::drainLoop();
      uitest::settle();
    }
  }
  nlohmann::json lastJson(const char* path) {
    auto sent = service_->requestsTo(path);
    return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body, nullptr, false);
  }

  void snap(Gtk::Widget& widget, const std::string& name) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      uitest::settle();
      const std::string path = uitest::writeSnapshot(
          widget, "group_bots/" + name + (mode == ui::ChatThemeMode::light ? "_light" : "_dark"),
          ui::palette().surface);
      EXPECT_FALSE(path.empty());
    }
    uitest::usePalette(ui::ChatThemeMode::light);
  }

  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::GroupBotAdminStandin> admin_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* host_ = nullptr;
};

}  // namespace groupbots
