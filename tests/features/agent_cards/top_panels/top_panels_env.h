// The top panels' world: a chat pane (ChatBody) of a group or bot chat in a window, opened
// the way the app opens chats, against the stand-in's boards, LLM parameters and sending;
// the conversation hub for pushed boards, the real clipboard plugin and the toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/nav/session_reset.h"
#include "app/neighbours/bot_boards.h"
#include "app/shell/chat_layout.h"
#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/bus/event_bus.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/agent_cards/install.h"
#include "features/agent_cards/llm_params.h"
#include "features/agent_cards/views/llm_params_panel.h"
#include "features/bots/views/bot_board_view.h"
#include "features/chat/chat_context.h"
#include "features/chat/views/chat_body.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/features/chat/chat_page/chat_page_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_bot_boards.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"

namespace toppanels {

inline constexpr char kGroup[] = "g-1";
inline constexpr char kBot[] = "b-1";
inline constexpr char kPeer[] = "u-2";

using chatpagetest::collect;
using chatpagetest::labelTexts;

// Takes the front of what collect() gathers, or null when the tree holds no such widget.
template <class T>
T* first(Gtk::Widget& w) {
  std::vector<T*> all;
  collect(w, all);
  return all.empty() ? nullptr : all.front();
}

// Matches a substring of any one label; text split over two labels is not found.
inline bool shows(Gtk::Widget& w, const std::string& text) {
  for (const auto& t : labelTexts(w)) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

// A parameter set entry of the service's list.
inline nlohmann::json llmEntry(const std::string& botId, const std::string& nickname,
                               const std::vector<nlohmann::json>& params) {
  // paramJson is a string that holds a JSON array, not a nested array, so it is dumped here: no
  // parameters give the text "[]".
  return {{"botId", botId}, {"prompt", "p"}, {"botNickname", nickname},
          {"paramJson", nlohmann::json(params).dump()}};
}

inline nlohmann::json inputParam(const std::string& id, const std::string& label,
                                 const std::string& value = "") {
  // The placeholder carries the label so that tests can find the field by it.
  nlohmann::json p = {{"id", id}, {"type", "input"}, {"label", label}, {"name", id},
                      {"placeholder", "请输入" + label}};
  // An empty value leaves the key out altogether, which is how a parameter without a default is
  // served.
  if (!value.empty()) p["value"] = value;
  return p;
}

// Options are one string split at "#". The value is written as given, even when it is not among
// the options, so tests can serve an unknown choice.
inline nlohmann::json selectParam(const std::string& id, const std::string& label,
                                  const std::string& options, const std::string& value) {
  return {{"id", id}, {"type", "select"}, {"label", label}, {"name", id},
          {"options", options}, {"selectValue", value}};
}

class TopPanelsTest : public ::testing::Test {
 protected:
  // Runs in a fixed order: the service first, then settings that point to it, then the objects
  // built on both. An override has to check IsSkipped() after calling this, because a skip here
  // returns from this function only.
  void SetUp() override {
    // TearDown still runs after a skip, with the pointers below unset; resetting a null smart
    // pointer does nothing.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    uitest::usePalette(ui::ChatThemeMode::light);
    service_ = std::make_unique<standin::StandinService>();
    // Starts from a copy of the current settings so that only the API base changes.
    core::Settings s = core::settings();
    s.chatApiBase = service_->baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("token-top-panels");
    core::currentUser.set_userid("u-me");
    core::deviceIdValue() = "device-top-panels";
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    toasts_ = std::make_unique<app::ToastOverlay>();
    boards_ = std::make_unique<standin::BotBoardsStandin>(*service_);
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    send_ = std::make_unique<standin::SendStandin>(*service_);
    agent_cards::install();
    container_ = std::make_unique<core::Container>();
    layout_ = core::makeHolder<app::ChatLayoutNotifier>();
    // The hub that applies pushed boards lives with the conversation list.
    container_->get(conversations::conversationListProvider);
  }

  // Takes the window down first, since its pane refers to the container, and drains the loop
  // before the plugin and its messenger go. The slots, messenger, user and device id are
  // process-wide and would otherwise reach the next test.
  void TearDown() override {
    window_.reset();
    container_.reset();
    chat::chatPageSlots() = {};
    toasts_.reset();
    testsupport::drainLoop();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    core::currentUser.Clear();
    core::deviceIdValue().clear();
  }

  // Opens the chat as the app does (its loads start) and shows its pane.
  chat::ChatBody& open(const std::string& chatId, proto::ChatType type, int width = 900,
                       int height = 700) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    row->conversationName = "会话" + chatId;
    // The chat becomes current before its context loads, with the same row used for both.
    container_->get(conversations::currentChatProvider)->setState(row);
    chat::loadChatContext(*container_, row);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    // The window owns the managed pane, so body_ is a plain pointer that is good only while the
    // window lives.
    body_ = Gtk::make_managed<chat::ChatBody>(*container_, chat::ChatRef{chatId, type, "会话", ""},
                                              layout_.get());
    window_->add(*body_);
    window_->show_all();
    uitest::settle();
    return *body_;
  }

  // Clearing body_ makes boardView() and llmPanel() return null instead of searching a destroyed
  // pane. The container is kept, so the chat's state is still there for the next open().
  void closeWindow() {
    window_.reset();
    body_ = nullptr;
    testsupport::drainLoop();
  }

  // State is held per chat id; the reference belongs to the container and must not outlive it.
  core::StateHolder<app::BotBoardState>& boardHolder(const std::string& key) {
    return *container_->get(app::botBoardProvider, key);
  }
  const app::BotBoardState& boardState(const std::string& key) { return boardHolder(key).get(); }
  agent_cards::LlmParamNotifier& params(const std::string& chatId) {
    return *container_->get(agent_cards::llmParamsProvider, chatId);
  }

  bots::BotBoardView* boardView() { return body_ ? first<bots::BotBoardView>(*body_) : nullptr; }
  agent_cards::LlmParamsPanel* llmPanel() {
    return body_ ? first<agent_cards::LlmParamsPanel>(*body_) : nullptr;
  }

  // Whether `w` lies over the message list (in the row laid over it), not above it.
  static bool overList(Gtk::Widget& w) {
    // Starts at the parent, so only an overlay around the widget counts. Every ancestor up to the
    // window is checked, and one overlay among them is enough.
    for (Gtk::Widget* p = w.get_parent(); p; p = p->get_parent()) {
      if (dynamic_cast<Gtk::Overlay*>(p)) return true;
    }
    return false;
  }

  // Fires a pushed board on the bus as the realtime link does, and lets it arrive.
  void pushBoard(const proto::BotBoardMessage& board) {
    // Fires a copy, so the caller's message is untouched; draining the loop lets the subscribers'
    // work finish before the test looks.
    core::fireEvent(proto::BotBoardMessage(board));
    testsupport::drainLoop();
  }

  // Waits for exactly this many boards, not at least this many.
  bool waitBoards(const std::string& key, size_t count) {
    return testsupport::runLoopUntil([&] { return boardState(key).boards.size() == count; });
  }
  // Also an exact count. Zero is met by any empty list, so it does not prove that a load has
  // finished.
  bool waitParams(const std::string& chatId, size_t count) {
    return testsupport::runLoopUntil(
        [&] { return params(chatId).state().llmParams.size() == count; });
  }

  static std::string clipboardText() {
    // GTK runs the main loop while it waits and returns a newly allocated string, or null when
    // there is no text; g_free accepts both.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  std::unique_ptr<standin::StandinService> service_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<standin::BotBoardsStandin> boards_;
  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<core::Container> container_;
  std::shared_ptr<app::ChatLayoutNotifier> layout_;
  std::unique_ptr<Gtk::Window> window_;
  chat::ChatBody* body_ = nullptr;
};

}  // namespace toppanels
