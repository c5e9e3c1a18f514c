// The bot console's world: a window with the toast overlay, the stand-in service with the
// bot console, conversations, address book, chat records and object store, a signed-in
// user, the real clipboard plugin, chat.db for the conversation list, and the platform file
// chooser driven like a user.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/config/media_config.h"
#include "core/state/container.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"
#include "engine/method_channel.h"
#include "features/bots/console_slots.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/current_chat.h"
#include "features/files/object_store_region.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/file_chooser.h"
#include "tests/support/standin_bots.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_object_store.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace botstest {

inline constexpr char kUserId[] = "u-bots";

inline nlohmann::json botRecord(const std::string& id, const std::string& name,
                                const std::string& token) {
  return {{"botId", id},     {"nickname", name}, {"introduction", name + "的简介"},
          {"avatarUrl", ""}, {"token", token},   {"link", ""},
          {"linkStop", 0},   {"subscribeType", 1}};
}

class BotsEnv : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    AppTest::SetUp();
    uitest::initGtkmm();
    core::saveSessionToken("bots-session-token");
    core::currentUser.set_userid(kUserId);
    core::currentUser.set_nickname("机器人作者");

    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    s.subscriptionHost = "subscribe.bots.test";
    core::setSettings(s);
    core::resetCdnBases();
    files::clearRegionCache();

    ASSERT_TRUE(core::blockOn(core::ensureTables(core::TableCreator(dbPath_))));
    core::blockOn(core::DBUtil::instance().openChatDb(dbPath_));
    conversations_ = std::make_unique<standin::ConversationsStandin>(*service_);
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
    info_ = std::make_unique<standin::ChatInfoStandin>(*service_);
    bots_ = std::make_unique<standin::BotsStandin>(
        *service_, standin::BotsStandinLinks{.conversations = conversations_.get(),
                                             .contacts = contacts_.get(),
                                             .info = info_.get(),
                                             .creatorId = kUserId});
    conversations::chatSlots() = {};
    conversations::chatSlots().loadChatContext = [this](core::Container&,
                                                        const conversations::ConversationRow& r) {
      opened_.push_back(r->chatId);
    };
    bots::botConsoleSlots() = {};
    container_ = std::make_unique<core::Container>();

    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);

    window_ = std::make_unique<uitest::TestWindow>(1040, 760);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    page_->pack_start(*Gtk::make_managed<Gtk::Label>("我的"), false, false);
    overlay_->add(*page_);
    window_->setContent(*overlay_);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    testsupport::cancelFileChooser();
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    conversations::chatSlots() = {};
    bots::botConsoleSlots() = {};
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    core::blockOn(core::DBUtil::instance().close());
    bots_.reset();
    info_.reset();
    contacts_.reset();
    conversations_.reset();
    store_.reset();
    files::clearRegionCache();
    core::sessionToken.clear();
    core::currentUser.Clear();
    AppTest::TearDown();
  }

  bool waitFor(const std::function<bool()>& done) {
    const bool ok = testsupport::runLoopUntil(done);
    uitest::settle();
    return ok;
  }

  // The topmost open dialog's widget of type D, or null.
  template <class D>
  D* openDialog() {
    auto open = ui::openDialogs(*page_);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (!(*it)->isOpen() || !(*it)->content()) continue;
      if (auto* found = uitest::findWidget(*(*it)->content(), [](Gtk::Widget& w) {
            return dynamic_cast<D*>(&w) != nullptr;
          })) {
        return dynamic_cast<D*>(found);
      }
    }
    return nullptr;
  }
  int openDialogCount() {
    int n = 0;
    for (auto& d : ui::openDialogs(*page_)) n += d->isOpen() ? 1 : 0;
    return n;
  }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  std::vector<std::string> toasts() const { return overlay_->toastTexts(); }

  void click(Gtk::Widget& root, const std::string& label) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(root, label));
    ASSERT_NE(button, nullptr) << label;
    uitest::clickMiddle(*button);
  }

  // Waits for the chooser, picks `path` in it and accepts.
  void choose(const std::string& path) {
    ASSERT_TRUE(testsupport::chooseInFileChooser(path)) << "no file chooser, or " << path;
    uitest::settle();
  }

  // A real 8 x 8 PNG, padded with a trailing comment chunk to `size` bytes when given.
  std::string writePng(const std::string& name, guint32 rgba, std::size_t size = 0) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 8, 8);
    pixbuf->fill(rgba);
    const std::string path = dir_.file(name);
    pixbuf->save(path, "png");
    if (size > 0) {
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      const auto have = static_cast<std::size_t>(in.tellg());
      in.close();
      if (size > have) std::ofstream(path, std::ios::binary | std::ios::app) << std::string(size - have, '\0');
    }
    return path;
  }

  static std::string clipboardText() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

  std::vector<nlohmann::json> jsonBodies(const std::string& path) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : service_->requestsTo(path)) {
      out.push_back(nlohmann::json::parse(r.body, nullptr, false));
    }
    return out;
  }

  testsupport::TempDir dir_;
  const std::string dbPath_ = dir_.file("chat.db");
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<standin::ContactsStandin> contacts_;
  std::unique_ptr<standin::ChatInfoStandin> info_;
  std::unique_ptr<standin::BotsStandin> bots_;
  std::unique_ptr<core::Container> container_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* page_ = nullptr;
  std::vector<std::string> opened_;
};

}  // namespace botstest
