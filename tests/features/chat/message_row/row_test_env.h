// Shared set-up of the message row tests: a shown window over the toast overlay, the
// stand-in service for the address book, the group's bots and the friend request, a
// container with an open chat whose information the test sets, and the row slots recording
// what the rows ask for.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>

#include <memory>
#include <string>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "app/toast/toast_overlay.h"
#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/message_avatar.h"
#include "features/chat/views/message_body.h"
#include "features/chat/views/message_row.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/app/app_test_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_group_bots.h"
#include "tests/ui/support/ui_test.h"

namespace rowtest {

inline constexpr char kGroupId[] = "g1";
inline constexpr char kPeerId[] = "u2";

class MessageRowTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here before AppTest::SetUp has run, so TearDown makes the same check
    // and skips the base class too.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
    bots_ = std::make_unique<standin::GroupBotsStandin>(*service_);
    container_ = std::make_unique<core::Container>();
    auto& slots = chat::rowSlots();
    // slots is a reference, so this empties the shared slots themselves before the recorders go
    // in.
    slots = {};
    // Message m1 at index 0 is recorded as "resend m1 0"; the other recorders leave the index out.
    slots.resendMessage = [this](const core::MessageItem& m, int index) {
      asked_.push_back("resend " + m.msgId + " " + std::to_string(index));
    };
    slots.openSenderCard = [this](Gtk::Widget&, const core::MessageItem& m, double, double) {
      asked_.push_back("card " + m.msgId);
    };
    slots.showEditHistory = [this](Gtk::Widget&, const std::string& msgId) {
      asked_.push_back("history " + msgId);
    };
    slots.onRowCheckboxChanged = [this](core::Container&, const core::MessageItem& m, bool on) {
      asked_.push_back(std::string(on ? "select " : "deselect ") + m.msgId);
    };
    window_ = std::make_unique<uitest::TestWindow>(560, 400);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    window_->setContent(*overlay_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // The open menu is closed while the window still exists.
    if (auto* open = app::ContextMenuRegion::openRegion()) open->closeMenu();
    window_.reset();
    testsupport::drainLoop();
    chat::rowSlots() = {};
    container_.reset();
    bots_.reset();
    contacts_.reset();
    // A test may have switched the palette, and the next one expects to start from light.
    ui::applyPalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  // Opens a chat of `type` with `info` as its information.
  void openChat(const std::string& chatId, proto::ChatType type, chat::ChatInfo info = {}) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container_->get(conversations::currentChatProvider)->setState(row);
    // The id, the type and the loading flag are overwritten, so a caller fills in only the other
    // fields it cares about.
    info.chatId = chatId;
    info.chatType = type;
    info.loading = false;
    container_->get(chat::chatInfoProvider, chatId)->setState(info);
  }

  // Puts `w` in the window and lets it draw.
  void show(Gtk::Widget& w) {
    overlay_->add(w);
    overlay_->show_all();
    uitest::settle();
  }
  void clear() {
    if (Gtk::Widget* child = overlay_->get_child())
      static_cast<Gtk::Container*>(overlay_)->remove(*child);
  }

  chat::MessageRow* row(const core::MessageItem& m, int index = 0) {
    // The widget is shown before the cast, so the result is null when the built row is of another
    // kind, such as a recall line.
    Gtk::Widget* w = chat::buildMessageRow(*container_, m, index);
    show(*w);
    return dynamic_cast<chat::MessageRow*>(w);
  }

  // Waits for a group row's avatar picture (the address book has loaded).
  static bool avatarShown(chat::MessageRow& r) {
    return testsupport::runLoopUntil([&] { return r.avatar() && r.avatar()->picture(); });
  }

  static std::vector<std::string> menuTitles(const chat::MessageAvatar& avatar) {
    std::vector<std::string> titles;
    // An avatar without a menu region gives an empty list, the same as a menu without entries.
    if (auto* region = avatar.menuRegion()) {
      for (const auto& item : region->items()) titles.push_back(item.label());
    }
    return titles;
  }

  // A primary press on the avatar, as the pointer gives it.
  static void pressAvatar(chat::MessageRow& r) {
    // The click goes to the avatar's parent, at its middle: 41 wide gives 20.5. The row must have
    // an avatar.
    Gtk::Widget* tap = r.avatar()->get_parent();
    const auto a = tap->get_allocation();
    uitest::clickAt(*tap, a.get_width() / 2.0, a.get_height() / 2.0);
    uitest::settle();
  }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  static core::MessageItem message(const std::string& id, const std::string& position,
                                   const std::string& senderId, const std::string& nickname) {
    core::MessageItem m;
    m.msgId = id;
    m.contentType = proto::CONTENT_TYPE_TEXT;
    m.position = position;
    m.senderId = senderId;
    m.nickname = nickname;
    m.senderType = proto::SENDER_TYPE_USER;
    m.sendTime = 1700000000;
    m.content.set_text("你好");
    return m;
  }

  std::unique_ptr<standin::ContactsStandin> contacts_;
  std::unique_ptr<standin::GroupBotsStandin> bots_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  std::vector<std::string> asked_;
};

}  // namespace rowtest
