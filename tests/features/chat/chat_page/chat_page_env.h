// The chat page's world: a fresh container pointed at the stand-in service, a chat layout of
// its own, and helpers to open chats with a given information record and to look through
// the widgets the page shows.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/chat_layout.h"
#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace chatpagetest {

// Every widget of a tree of type T, depth first, visible ones only.
template <class T>
void collect(Gtk::Widget& w, std::vector<T*>& out) {
  // A hidden widget ends the walk here, so its children are left out even if their own visible
  // flag is set. The flag is the widget's own; it does not tell whether the widget is on screen.
  if (!w.get_visible()) return;
  if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    // A widget is pushed before its children are visited, so `out` lists parents first and
    // siblings in container order. Tests that compare whole lists depend on that order.
    for (Gtk::Widget* child : c->get_children()) collect(*child, out);
  }
}

inline std::vector<std::string> labelTexts(Gtk::Widget& w) {
  std::vector<Gtk::Label*> labels;
  collect(w, labels);
  std::vector<std::string> out;
  for (auto* l : labels) out.push_back(l->get_text());
  return out;
}

// Compares whole label texts; a label that merely contains `text` does not count.
inline bool hasText(Gtk::Widget& w, const std::string& text) {
  for (const auto& t : labelTexts(w)) {
    if (t == text) return true;
  }
  return false;
}

// Accessible names of the buttons, in order.
inline std::vector<std::string> buttonNames(Gtk::Widget& w) {
  std::vector<Gtk::Button*> buttons;
  collect(w, buttons);
  std::vector<std::string> out;
  for (auto* b : buttons) out.push_back(b->get_accessible()->get_name());
  return out;
}

// Builds a record that has finished loading. The name prefix differs from the one openChat() gives
// its row, so a name on the page shows which of the two it came from.
inline chat::ChatInfo infoOf(const std::string& chatId, proto::ChatType type) {
  chat::ChatInfo info;
  info.chatId = chatId;
  info.loading = false;
  info.chatType = type;
  info.name = "聊天" + chatId;
  return info;
}

class ChatPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves before anything is created. TearDown still runs, which works because
    // resetting empty pointers does nothing.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    Gtk::Main::init_gtkmm_internals();
    service_ = std::make_unique<standin::StandinService>();
    core::Settings s = core::settings();
    // Only the chat address changes in a copy of the settings. The copy has to be stored before
    // reloadBases(), or the client would go on with the old address.
    s.chatApiBase = service_->baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("token-chat-page");
    core::currentUser.set_userid("u-me");
    container_ = std::make_unique<core::Container>();
    layout_ = core::makeHolder<app::ChatLayoutNotifier>();
  }

  void TearDown() override {
    // The page was built on the container and on a raw pointer to the layout, so the window that
    // holds it goes first.
    window_.reset();
    container_.reset();
    // The slots are shared by the whole process; a composer set by one test would otherwise appear
    // in the next.
    chat::chatPageSlots() = {};
    core::currentUser.Clear();
    testsupport::drainLoop();
  }

  // The page alone in a window `width` by `height`, shown and allocated.
  chat::ChatTabPage& showPage(int width, int height = 800) {
    // A second call replaces the window and with it the managed page, so references from an
    // earlier call no longer hold.
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    page_ = Gtk::make_managed<chat::ChatTabPage>(*container_, layout_.get());
    window_->add(*page_);
    window_->show_all();
    // The split knows its width only after allocation. EXPECT is used because a function that
    // returns a reference cannot hold an ASSERT.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return page_->split().extent() == width; }));
    testsupport::drainLoop();
    return *page_;
  }

  // Sets the state without running the loop; a test that changes the record of a page already
  // shown drains the loop itself.
  void setInfo(const chat::ChatInfo& info) {
    container_->get(chat::chatInfoProvider, info.chatId)->setState(info);
  }

  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    row->conversationName = "会话" + chatId;
    container_->get(conversations::currentChatProvider)->setState(row);
    testsupport::drainLoop();
  }

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<core::Container> container_;
  std::shared_ptr<app::ChatLayoutNotifier> layout_;
  std::unique_ptr<Gtk::Window> window_;
  chat::ChatTabPage* page_ = nullptr;
};

}  // namespace chatpagetest
