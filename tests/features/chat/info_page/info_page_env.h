// The chat information page under Xvfb: a window holding the page, the open chat and its
// record set by the test, fake side views under every key, and the stand-in behind the
// requests the page starts.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_info_page.h"
#include "features/conversations/current_chat.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/tap_area.h"

namespace infopage {

inline const std::vector<std::string> kFakeViewKeys = {
    chat::kPanelGroupBot,       chat::kPanelSelectFriend,  chat::kPanelGroupMember,
    chat::kPanelGroupManager,   chat::kPanelGroupTransfer, chat::kPanelBotFollowers,
    chat::kPanelBotJoinGroup,   chat::kPanelRemarkSetting, chat::kPanelBotInstruction,
    chat::kPanelGroupAdvanced,  chat::kSubPanelSelectMember, chat::kSubPanelSelectBot};

class InfoPageTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    // Fake views that say which key and chat they were built for.
    for (const std::string& key : kFakeViewKeys) {
      chat::registerChatInfoSideView(
          key, [key](core::Container&, const chat::ChatInfoSideArgs& args) -> Gtk::Widget* {
            return Gtk::make_managed<Gtk::Label>(key + ":" + args.chatId);
          });
    }
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    page_ = nullptr;
    window_.reset();
    for (const std::string& key : kFakeViewKeys) chat::unregisterChatInfoSideView(key);
    ChatServiceTest::TearDown();
  }

  void openChat(const std::string& chatId, proto::ChatType type, const std::string& name = "") {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    row->conversationName = name.empty() ? chatId : name;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // Publishes a loaded record of `type` for `chatId`, changed by `fill`.
  void putInfo(const std::string& chatId, proto::ChatType type,
               const std::function<void(chat::ChatInfo&)>& fill = {}) {
    chat::ChatInfo info;
    chat::resetChatInfo(info, chatId);
    info.loading = false;
    info.chatType = type;
    info.name = "名称" + chatId;
    info.introduction = "简介";
    if (fill) fill(info);
    chat::updateChatInfo(*notifier(chatId), info);
  }
  // Shows `content` in the window; what it showed before is gone (a closed drawer).
  void replaceContent(Gtk::Widget& content) {
    Gtk::Widget* old = window_->window().get_child();
    window_->setContent(content);
    delete old;
    uitest::settle();
  }
  chat::ChatInfoPage& showPage() {
    page_ = Gtk::make_managed<chat::ChatInfoPage>(*container_);
    replaceContent(*page_);
    return *page_;
  }
  void closePage() {
    page_ = nullptr;
    replaceContent(*Gtk::make_managed<Gtk::Box>());
  }

  Gtk::Widget& panel() { return *page_->mainPanel(); }
  bool shows(const std::string& text) {
    uitest::settle();
    return uitest::findLabel(panel(), text) != nullptr || uitest::findButton(panel(), text);
  }
  Gtk::Widget* named(const std::string& name) {
    return uitest::findWidget(panel(), [&](Gtk::Widget& w) {
      auto atk = w.get_accessible();
      return atk && atk->get_name() == name && w.is_visible();
    });
  }
  // The row whose title is `title`, or null.
  Gtk::Widget* rowOf(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(panel(), title);
    for (Gtk::Widget* w = label; w; w = w->get_parent()) {
      if (w->get_style_context()->has_class("chat-info-row")) return w;
    }
    return nullptr;
  }
  void tapRow(const std::string& title) {
    Gtk::Widget* label = uitest::findLabel(panel(), title);
    ASSERT_NE(label, nullptr) << title;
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
    Gtk::Widget* row = rowOf(title);
    if (!row) return nullptr;
    return dynamic_cast<Gtk::Switch*>(uitest::findWidget(
        *row, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Switch*>(&w) != nullptr; }));
  }
  // The text of the label at the end of `title`'s row (its last label).
  std::string valueOf(const std::string& title) {
    Gtk::Widget* row = rowOf(title);
    if (!row) return "<no row>";
    std::string last;
    uitest::findWidget(*row, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() != title) {
        last = l->get_text();
      }
      return false;
    });
    return last;
  }
  std::string sideText(Gtk::Widget* view) {
    auto* label = dynamic_cast<Gtk::Label*>(view);
    return label ? std::string(label->get_text()) : std::string();
  }

  std::unique_ptr<uitest::TestWindow> window_;
  chat::ChatInfoPage* page_ = nullptr;
};

}  // namespace infopage
