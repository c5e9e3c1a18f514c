// The text bubble's world: an open chat in a fresh container, the real clipboard plugin, a
// URL launcher that records, the stand-in service for reports, and the toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/views/bubble_slots.h"
#include "features/conversations/current_chat.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace bubbletest {

// The id and sender are fixed, and tests compare reports with them: "m-1" and "bot-7". The sender
// is also the id of the chat that SetUp opens. The position is "left" for a received message and
// "right" for an own one.
inline core::MessageItem textMessage(const std::string& text, const std::string& position) {
  core::MessageItem m;
  m.msgId = "m-1";
  m.contentType = proto::CONTENT_TYPE_TEXT;
  m.content.set_text(text);
  m.position = position;
  m.senderId = "bot-7";
  m.nickname = "天气机器人";
  return m;
}

inline proto::Instruction instruction(std::int64_t id, const std::string& name) {
  proto::Instruction i;
  i.set_id(id);
  i.set_name(name);
  return i;
}

// Every widget of a tree of type T, depth first.
template <class T>
void collect(Gtk::Widget& w, std::vector<T*>& out) {
  // The root itself counts too. Children come from get_children, so the internal parts that a
  // container does not list are not found.
  if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collect(*child, out);
  }
}

class BubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, but TearDown still runs, with the pointers below still
    // null.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    Gtk::Main::init_gtkmm_internals();
    // The service must exist before its address can go into the settings, and the client must
    // reload its bases after that, or requests would go to the earlier address.
    service_ = std::make_unique<standin::StandinService>();
    core::Settings s = core::settings();
    s.chatApiBase = service_->baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("token-bubble");

    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    // Each "launch" call is recorded by its url in the order of arrival. Whatever the method, the
    // answer is success, so nothing is opened for real.
    messenger_->setHandler(
        engine::Side::Platform, "url_launcher",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "launch") launched_.push_back(call.arguments["url"].asString());
          r->success(true);
        });
    toasts_ = std::make_unique<app::ToastOverlay>();
    container_ = std::make_unique<core::Container>();
    openChat("bot-7", proto::CT_BOT);
  }

  // The container and toasts go first. The loop is then drained while the messenger and clipboard
  // plugin still exist, so that work already queued can finish against them.
  void TearDown() override {
    chat::bubbleSlots() = {};
    container_.reset();
    toasts_.reset();
    testsupport::drainLoop();
    // The messenger is null after a skipped SetUp. Otherwise the handler is cleared because it
    // captures this fixture, which is about to go away.
    if (messenger_) {
      messenger_->setHandler(engine::Side::Platform, "url_launcher", {});
    }
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
  }

  // The row is new on each call and replaces the current one, so a test can change chats while
  // widgets built on the container are alive.
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // A null row stands for no open chat.
  void closeChat() { container_->get(conversations::currentChatProvider)->setState(nullptr); }
  void setInstructions(const std::string& chatId, chat::InstructionList list) {
    container_->get(chat::instructionListProvider, chatId)->set(std::move(list));
  }

  // Waiting for the text runs the main loop, so other queued work may happen during this call. A
  // clipboard without text reads as an empty string.
  static std::string clipboardText() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  static void setClipboard(const std::string& text) {
    // The length of -1 makes GTK read up to the terminating NUL.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  }
  std::vector<std::string> toastTexts() const { return toasts_->toastTexts(); }

  std::unique_ptr<standin::StandinService> service_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<core::Container> container_;
  std::vector<std::string> launched_;
};

}  // namespace bubbletest
