// The message menus' world: the message actions' one (stand-in histories and actions, an
// open one-to-one chat, the window, the toasts), with the menus installed as at start-up,
// the real clipboard plugin, a recorder of 引用 and a right-click that opens the real menu.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "app/menus/native_menu.h"
#include "core/channels/platform_channel.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_slots.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/message_context_menu.h"
#include "features/chat/views/row_slots.h"
#include "plugins/native_extensions_plugin.h"
#include "ui/theme/palette.h"
#include "tests/features/chat/message_actions/actions_test_env.h"
#include "tests/support/menu_events.h"

namespace menutest {

inline constexpr int kShotMargin = 16;
inline constexpr int kShotMenuIndent = 40;  // the pointer lands inside the bubble

// The bubble, and under it the menu where the pointer opened it, drawn into one picture at
// `path` (the bubble's side decides which edge both keep to).
inline void writeBubbleWithMenu(Gtk::Widget& bubble, GtkWidget* menu, bool own, ui::Argb background,
                         const std::string& path) {
  const int bw = bubble.get_allocated_width(), bh = bubble.get_allocated_height();
  const int mw = gtk_widget_get_allocated_width(menu), mh = gtk_widget_get_allocated_height(menu);
  const int width = std::max(bw, kShotMenuIndent + mw) + 2 * kShotMargin;
  const int height = bh + mh + 2 * kShotMargin;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ui::redOf(background), ui::greenOf(background), ui::blueOf(background));
  cairo_paint(cr);
  cairo_save(cr);
  cairo_translate(cr, own ? width - kShotMargin - bw : kShotMargin, kShotMargin);
  gtk_widget_draw(GTK_WIDGET(bubble.gobj()), cr);
  cairo_restore(cr);
  cairo_translate(cr, own ? width - kShotMargin - kShotMenuIndent - mw
                          : kShotMargin + kShotMenuIndent,
                  kShotMargin + bh);
  gtk_widget_draw(menu, cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  cairo_surface_destroy(surface);
}

class MenuTest : public actionstest::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    if (IsSkipped()) return;
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    chat::installMessageMenus();
    chat::messageMenuSlots().setQuotedMessage = [this](core::Container&, const std::string& chatId,
                                                       const chat::QuoteRequest& quote) {
      quotes_.push_back({chatId, quote});
    };
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    chat::bubbleSlots() = {};
    chat::rowSlots() = {};
    chat::messageMenuSlots() = {};
    ActionsTest::TearDown();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
  }

  // The current chat becomes a chat of that type, with the user at `level` in it.
  void openChatOf(const std::string& chatId, proto::ChatType type, int level = 0) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    setLevel(chatId, level);
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  void setLevel(const std::string& chatId, int level) {
    chat::ChatInfo info = notifier(chatId)->state();
    info.myLevel = level;
    notifier(chatId)->setState(info);
  }

  // Right-clicks the region and gives the titles of the native menu it opened ({} when
  // none opened).
  std::vector<std::string> menuTitles(app::ContextMenuRegion& region) {
    std::vector<std::string> titles;
    GtkWidget* root = openMenu(region);
    if (!root) return titles;
    for (GtkWidget* item : menuEntries(root)) titles.push_back(labelOf(item));
    region.closeMenu();
    testsupport::drainLoop();
    return titles;
  }
  // Right-clicks the region and chooses the entry titled `title`.
  void choose(app::ContextMenuRegion& region, const std::string& title) {
    GtkWidget* root = openMenu(region);
    ASSERT_NE(root, nullptr) << "no menu opened";
    for (GtkWidget* item : menuEntries(root)) {
      if (labelOf(item) != title) continue;
      gtk_menu_shell_activate_item(GTK_MENU_SHELL(root), item, TRUE);
      testsupport::drainLoop();
      return;
    }
    ADD_FAILURE() << "no menu entry " << title;
  }
  // The root menu after a right-click, or null when none opened.
  static GtkWidget* openMenu(app::ContextMenuRegion& region) {
    sendButton(region, GDK_BUTTON_PRESS, 0);
    sendButton(region, GDK_BUTTON_RELEASE, GDK_BUTTON3_MASK);
    app::NativeMenuSession* session = region.nativeSession();
    if (!region.menuOpen() || !session) return nullptr;
    return app::nativeRootMenu(*session);
  }

  static std::string clipboardText() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  static void setClipboard(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
  }

  static core::MessageItem item(const std::string& msgId, proto::ContentType type,
                                const std::string& position, const std::string& text = "你好") {
    core::MessageItem m;
    m.msgId = msgId;
    m.contentType = type;
    m.position = position;
    m.nickname = position == "right" ? "我" : "王五";
    m.senderId = position == "right" ? "u-me" : "u-peer";
    m.content.set_text(text);
    return m;
  }

  struct RecordedQuote {
    std::string chatId;
    chat::QuoteRequest quote;
  };
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::vector<RecordedQuote> quotes_;

 private:
  static void sendButton(Gtk::Widget& widget, GdkEventType type, guint state) {
    testsupport::sendMouseButton(widget, type, 3, state);
  }
  static std::vector<GtkWidget*> menuEntries(GtkWidget* menu) {
    return testsupport::nativeMenuEntries(menu);
  }
  static std::string labelOf(GtkWidget* item) { return testsupport::nativeMenuLabel(item); }
};

}  // namespace menutest
