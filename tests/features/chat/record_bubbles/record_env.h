// The world of the form, call record, voice and sender card tests: a shown window over the
// toast overlay, the stand-in service, the real clipboard plugin, a scripted audio plugin
// behind the voice player, a container with an open chat, and call slots that record.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/channels/platform_channel.h"
#include "core/state/container.h"
#include "features/chat/call_slots.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/current_chat.h"
#include "plugins/native_extensions_plugin.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "tests/app/app_test_env.h"
#include "tests/features/chat/voice/voice_env.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace recordtest {

// Base fixture of the record bubble tests. A derived SetUp has to return when IsSkipped() is true,
// because a skip here leaves the container, window and plugins unset.
class RecordTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    // From here on the order matters: the messenger exists before the two plugins that are built
    // on it, and the audio base is set before any bubble resolves an address.
    core::saveSessionToken("token-records");
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    audio_ = std::make_unique<voicetest::ScriptedAudioPlugin>(messenger_);
    // The current settings are copied, changed in one field and set back, so the other fields keep
    // their values. The base is a loopback address, and voice/m-a.m4a resolves to a path below it.
    core::Settings s = core::settings();
    s.audioCdnBase = "http://127.0.0.1:9/audio/";
    core::setSettings(s);
    core::resetCdnBases();
    container_ = std::make_unique<core::Container>();
    chat::rowSlots() = {};
    chat::bubbleSlots() = {};
    auto& calls = chat::callSlots();
    // The slots are shared by the whole process and these lambdas hold `this`, so TearDown must
    // empty them before the fixture goes away. A group call is recorded as "room g-1 2 m-voice":
    // chat id, type as a number, room id.
    calls.startOrJoinVoiceRoom = [this](core::Container&, Gtk::Widget&, const std::string& chatId,
                                        proto::ChatType type, const std::string& roomId, bool) {
      calls_.push_back("room " + chatId + " " + std::to_string(type) + " " + roomId);
    };
    // Recorded as "voice u-peer [u-peer;]": the kind, the chat, then each invited id closed by a
    // semicolon.
    calls.openCallPage = [this](core::Container&, Gtk::Widget&,
                                const conversations::ConversationItem& chat,
                                const std::vector<std::string>& invited, bool video) {
      std::string line = std::string(video ? "video " : "voice ") + chat.chatId + " [";
      for (const auto& id : invited) line += id + ";";
      calls_.push_back(line + "]");
    };
    window_ = std::make_unique<uitest::TestWindow>(720, 560);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box_->set_spacing(8);
    box_->set_border_width(12);
    overlay_->add(*box_);
    window_->setContent(*overlay_);
  }

  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then there is nothing to take down.
    if (!testsupport::haveDisplay()) return;
    // The player is one shared instance, so a voice still playing would reach into the next test.
    // It is stopped while the audio plugin that has to answer it is still alive.
    core::blockOn(chat::VoiceMessagePlayer::instance().stopVoicePlaybackAndWait());
    chat::VoiceMessagePlayer::instance().setListener({});
    // The window goes first, because its bubbles were built on the container. The loop is then
    // drained while the container and plugins still exist for callbacks that are waiting.
    window_.reset();
    testsupport::drainLoop();
    chat::callSlots() = {};
    chat::rowSlots() = {};
    container_.reset();
    audio_.reset();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    // A test may have left the dark palette on, which would change the colours of the tests after
    // it.
    ui::applyPalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  // Makes the chat the current one by setting the provider directly; tests set the same provider
  // to null for "no chat open".
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container_->get(conversations::currentChatProvider)->setState(row);
  }

  // Puts `w` into the window's column and lets it draw.
  template <class W>
  W* show(W* w) {
    box_->pack_start(*w, Gtk::PACK_SHRINK);
    box_->show_all();
    uitest::settle();
    return w;
  }
  void clearWindow() {
    ui::discardChildren(*box_);
    uitest::settle();
  }

  static std::string clipboardText() {
    // Runs the main loop until the clipboard owner answers, and returns null when there is no
    // text, which becomes an empty string here. The buffer belongs to the caller, hence g_free.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  static void setClipboard(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  }
  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  // Empty when no voice message is playing.
  std::string playingId() { return container_->get(chat::playingVoiceMessageIdProvider)->get(); }

  static core::MessageItem message(const std::string& id, proto::ContentType type,
                                   const std::string& position) {
    core::MessageItem m;
    m.msgId = id;
    m.contentType = type;
    m.position = position;
    // Position and sender go together: "right" is the user's own message, any other value comes
    // from u-peer.
    m.senderId = position == "right" ? "me" : "u-peer";
    m.senderType = proto::SENDER_TYPE_USER;
    m.nickname = "小林";
    m.sendTime = 1700000000;
    return m;
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<voicetest::ScriptedAudioPlugin> audio_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // The overlay and the box are managed widgets owned by the window's tree, so both pointers are
  // dead once window_ is reset.
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* box_ = nullptr;
  std::vector<std::string> calls_;
};

}  // namespace recordtest
