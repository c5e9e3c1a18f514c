// The group bot pages against the stand-in: the group settings fixture (a shown window that
// hosts a page and its dialogs, the toast overlay) with the composer's group lists
// (v1/group/bot-list), the bot management endpoints over them and the group's record at the
// viewer's level.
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
#include "tests/features/groups/settings/settings_env.h"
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

class GroupBotsTest : public groupsettings::GroupSettingsTest {
 protected:
  void SetUp() override {
    GroupSettingsTest::SetUp();
    if (IsSkipped()) return;
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    admin_ = std::make_unique<standin::GroupBotAdminStandin>(*service_, lists_->groupLists());
    setLevel(100);
  }

  void TearDown() override {
    GroupSettingsTest::TearDown();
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
    // As beside the chat information page: its own width, the whole height.
    widget->set_halign(Gtk::ALIGN_START);
    host_->pack_start(*widget, Gtk::PACK_EXPAND_WIDGET);
    host_->show_all();
    uitest::settle();
    return widget;
  }

  bool toastShown(const std::string& text) {
    auto t = toastTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  bool waitToast(const std::string& text) {
    return waitFor([&] { return toastShown(text); });
  }

  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::GroupBotAdminStandin> admin_;
};

}  // namespace groupbots
