// The conversation column in a shown window over the toast overlay, against the stand-in's
// conversation and pin endpoints, with a real chat.db, a signed-in session and fake chat
// slots that record what the column asks of the message view and the composer.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "app/toast/toast.h"
#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/sticky_list.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/conversations/views/conversation_row.h"
#include "features/conversations/views/pin_item.h"
#include "features/conversations/views/pinned_strip.h"
#include "features/conversations/views/row_marks.h"
#include "tests/app/app_test_env.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_pins.h"
#include "tests/ui/support/ui_test.h"
#include "tests/support/menu_events.h"

namespace viewstest {

using conversations::ConversationRowView;
using conversations::PinItemView;
using standin::conversationEntry;
using standin::ConversationEntry;
using standin::pinEntry;
using standin::PinsStandin;

// A conversation with the fields the rows show.
inline ConversationEntry chat(const std::string& id, proto::ChatType type, const std::string& name,
                              const std::string& preview, int unread, int noNotify = 0,
                              int isAt = 0) {
  ConversationEntry e = conversationEntry(id, type, name, preview, unread);
  e.set_nonotify(noNotify);
  e.set_isat(isAt);
  return e;
}

// Tests derive from this fixture, call show() with the chats and pins the server should hold, act
// through row(), pin(), choose() or leftClick(), and then read what the slots recorded or what the
// service was asked. The view is created in show(), so view_ is null until then and row() and
// pin() must not be used earlier.
class ViewsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown even when SetUp skips, so TearDown repeats this check and leaves
    // alone what was not set up.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    core::Settings s = core::settings();
    // The base has to end in cdn/image/, the path under which serveAvatar() registers its
    // pictures. The service's own base URL already brings the slash before it.
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    core::saveSessionToken("views-token");
    std::string printed;  // the database's start-up lines
    bool complete = false;
    {
      // The capture lasts for this block only, so its text is copied out before the block ends;
      // the assertion below can then show the start-up lines if the database did not come up.
      testsupport::LogCapture log;
      // The tables are created before the shared connection opens the same file. blockOn finishes
      // both steps here, so no test body starts on a half-made database.
      complete = core::blockOn(core::ensureTables(core::TableCreator(dbPath_)));
      core::blockOn(core::DBUtil::instance().openChatDb(dbPath_));
      printed = log.text();
    }
    // A failure returns from SetUp at once and leaves the servers, the container and the window
    // null, which the resets in TearDown accept.
    ASSERT_TRUE(complete && core::DBUtil::instance().isOpen()) << printed;

    conversationsServer_ = std::make_unique<standin::ConversationsStandin>(*service_);
    // The pin server is handed a plain pointer to the conversations server, so it is built second
    // and, in TearDown, destroyed first.
    pins_ = std::make_unique<PinsStandin>(*service_, conversationsServer_.get());
    fillSlots();
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(360, 720);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    window_->setContent(*overlay_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Menus are closed while the window and its widgets still exist.
    app::resetNativeMenuLayer();
    if (auto* open = app::ContextMenuRegion::openRegion()) open->closeMenu();
    window_.reset();
    // Whatever the closing window left queued in the loop runs now, before the container it may
    // use is destroyed.
    testsupport::drainLoop();
    container_.reset();
    // The slots are global and their lambdas capture this fixture. Left in place, they would point
    // at a destroyed object once the test is over.
    conversations::chatSlots() = {};
    core::blockOn(core::DBUtil::instance().close());
    pins_.reset();
    conversationsServer_.reset();
    core::sessionToken.clear();
    AppTest::TearDown();
  }

  void fillSlots() {
    auto& slots = conversations::chatSlots();
    // Starting from an empty table keeps slots set by earlier code from mixing with the recorders.
    slots = {};
    slots.loadChatContext = [this](core::Container&, const conversations::ConversationRow& row) {
      opened_.push_back(row->chatId);
    };
    slots.resetComposerPopups = [this](core::Container&) { ++composerResets_; };
    slots.chatScrollAttached = [](core::Container&) { return true; };
    slots.jumpChatListToNewest = [this](core::Container&) { ++jumpsToNewest_; };
    slots.setChatInfoNoNotify = [this](core::Container&, const std::string& id, int value) {
      // Both setters append to one list, so a test sees their order across the two kinds. A call
      // with id c1 and value 1 records "noNotify c1 1".
      chatInfoChanges_.push_back("noNotify " + id + " " + std::to_string(value));
    };
    slots.setChatInfoSticky = [this](core::Container&, const std::string& id, int value) {
      chatInfoChanges_.push_back("sticky " + id + " " + std::to_string(value));
    };
  }

  // The server's state, then the column, shown once its rows and pins have arrived.
  void show(std::vector<ConversationEntry> chats, std::vector<nlohmann::json> pins = {}) {
    // The counts are taken before the vectors are moved away, since the wait below needs them and
    // a moved-from vector's size cannot be relied on.
    const std::size_t rows = chats.size();
    const std::size_t pinCount = pins.size();
    conversationsServer_->setConversations(std::move(chats));
    pins_->setPins(std::move(pins));
    view_ = Gtk::make_managed<conversations::ConversationListView>(*container_);
    overlay_->add(*view_);
    overlay_->show_all();
    // Only the numbers of rows and pins are compared, not their contents. A failed assertion
    // returns from show() alone, and the calling test body goes on unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(waitFor(
        [&] { return list().rows().size() == rows && sticky().state().size() == pinCount; }));
  }

  bool waitFor(const std::function<bool()>& done) {
    // The answer is fixed before the layout settles; settling happens after a timeout too, so
    // widgets are laid out in either case.
    const bool ok = testsupport::runLoopUntil(done);
    uitest::settle();
    return ok;
  }

  conversations::ConversationListNotifier& list() {
    return *container_->get(conversations::conversationListProvider);
  }
  conversations::StickyListNotifier& sticky() {
    return *container_->get(conversations::stickyListProvider);
  }
  std::string selected() { return container_->get(conversations::selectedChatIdProvider)->get(); }
  std::string openChatId() {
    auto row = conversations::currentChat(*container_);
    // With no chat open the result is the empty string, which lets tests compare without handling
    // null.
    return row ? row->chatId : "";
  }

  ConversationRowView& row(const std::string& chatId) {
    ConversationRowView* found = view_->rowFor(chatId);
    // A reference cannot say "missing", so the exception ends the test with the chat's id in the
    // message. pin() returns null instead, so a test can check that a pin is absent.
    if (!found) throw std::runtime_error("no row for " + chatId);
    return *found;
  }
  PinItemView* pin(const std::string& chatId) {
    auto* strip = view_->strip();
    if (!strip) return nullptr;
    for (auto* item : strip->items()) {
      if (item->pin().chatId == chatId) return item;
    }
    return nullptr;
  }

  // Right-clicks the region and gives the titles of the menu it opened.
  std::vector<std::string> menuTitles(app::ContextMenuRegion& region) {
    GtkWidget* root = openMenu(region);
    // The titles are copied into strings before the menu is closed, so the result does not depend
    // on the item widgets living on.
    std::vector<std::string> titles;
    for (GtkWidget* item : menuEntries(root)) titles.push_back(labelOf(item));
    region.closeMenu();
    testsupport::drainLoop();
    return titles;
  }
  // Right-clicks the region and chooses the entry titled `title`.
  void choose(app::ContextMenuRegion& region, const std::string& title) {
    GtkWidget* root = openMenu(region);
    for (GtkWidget* item : menuEntries(root)) {
      if (labelOf(item) != title) continue;
      // TRUE makes the menu shell deactivate after the item is activated, as it does when a user
      // picks an entry. The first entry with the title wins.
      gtk_menu_shell_activate_item(GTK_MENU_SHELL(root), item, TRUE);
      testsupport::drainLoop();
      return;
    }
    // This records a failure without stopping the test, and the menu stays open until something
    // closes it, at the latest TearDown.
    ADD_FAILURE() << "no menu entry " << title;
  }

  void leftClick(Gtk::Widget& widget) {
    const auto a = widget.get_allocation();
    // The click position is relative to the widget, so half its width and height is the middle
    // wherever it sits in the window.
    uitest::clickAt(widget, a.get_width() / 2.0, a.get_height() / 2.0);
  }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  std::size_t requestsTo(const std::string& path) const {
    return service_->requestsTo(path).size();
  }

  // A small solid PNG served as an avatar at cdn/image/<name>.png; the address to use.
  std::string serveAvatar(const std::string& name, guint32 rgba) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 84, 84);
    // The colour is read as 0xRRGGBBAA, so 0xFF0000FF fills an opaque red square.
    pixbuf->fill(rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    // The buffer is allocated by gdk-pixbuf and belongs to the caller. It is copied with its
    // explicit size, because PNG data contains zero bytes, and then released with g_free.
    gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    const std::string path = "cdn/image/" + name + ".png";
    service_->onBytes("GET", path, bytes, "image/png");
    return service_->baseUrl() + path;
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it; members are built in declaration
  // order.
  const std::string dbPath_ = dir_.file("chat.db");
  std::unique_ptr<standin::ConversationsStandin> conversationsServer_;
  std::unique_ptr<PinsStandin> pins_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // Both widgets are managed and belong to the window's widget tree, so these pointers dangle once
  // window_ is reset.
  app::ToastOverlay* overlay_ = nullptr;
  conversations::ConversationListView* view_ = nullptr;
  std::vector<std::string> opened_;
  std::vector<std::string> chatInfoChanges_;
  int composerResets_ = 0;
  int jumpsToNewest_ = 0;

 private:
  static GtkWidget* openMenu(app::ContextMenuRegion& region) {
    rightClick(region);
    app::NativeMenuSession* session = region.nativeSession();
    if (!session) throw std::runtime_error("no native menu");
    return app::nativeRootMenu(*session);
  }
  static void rightClick(Gtk::Widget& widget) {
    sendButton(widget, GDK_BUTTON_PRESS, 3, 0);
    // A release event's state describes the buttons before the event, so button 3 is still marked
    // as held here, while the press carries no button mask.
    sendButton(widget, GDK_BUTTON_RELEASE, 3, GDK_BUTTON3_MASK);
  }
  static void sendButton(Gtk::Widget& widget, GdkEventType type, guint button, guint state) {
    testsupport::sendMouseButton(widget, type, button, state);
  }
  static std::vector<GtkWidget*> menuEntries(GtkWidget* menu) {
    return testsupport::nativeMenuEntries(menu);
  }
  static std::string labelOf(GtkWidget* item) { return testsupport::nativeMenuLabel(item); }
};

}  // namespace viewstest
