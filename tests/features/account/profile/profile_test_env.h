// A window with the toast overlay, the stand-in service with the profile endpoints and the
// object store, a signed-in session, and the platform file chooser driven like a user.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/app_container.h"
#include "app/toast/toast_overlay.h"
#include "core/config/media_config.h"
#include "features/files/object_store_region.h"
#include "tests/app/app_test_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_profile.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace profiletest {

inline constexpr char kEditNickname[] = "v1/user/edit-nickname";

// Fixture for tests that need the profile dialogs. SetUp leaves `profile_` null, so a test calls
// serve() with the record it wants before it opens something that reads the profile.
class ProfileEnv : public apptest::AppTest {
 protected:
  static constexpr const char* kToken = "profile-session-token";

  void SetUp() override {
    // Skips before the base class is set up. TearDown still runs after a skip, which is why it
    // repeats this check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    // Makes GTK use its own file chooser inside this process instead of the desktop portal's, so
    // that the test helpers can reach its widgets.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    AppTest::SetUp();
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    // Changes a copy of the settings and puts it back whole. The resets come after that, so that
    // hosts and services worked out from the earlier settings are not carried into the test.
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    files::clearRegionCache();
    app::resetAppContainer();
    core::sessionToken = kToken;
    core::currentUser.set_userid("u-profile");
    core::currentUser.set_nickname("旧昵称");

    window_ = std::make_unique<uitest::TestWindow>(1040, 760);
    // Managed widgets belong to the container they are added to. `overlay_` and `page_` are
    // therefore plain pointers that stop being valid once the window is destroyed.
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    page_->pack_start(*Gtk::make_managed<Gtk::Label>("我的"), false, false);
    overlay_->add(*page_);
    window_->setContent(*overlay_);
  }

  // The profile record the stand-in starts from.
  void serve(standin::ProfileRecord record) {
    profile_ = std::make_unique<standin::ProfileStandin>(*service_, std::move(record));
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    testsupport::cancelFileChooser();
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    profile_.reset();
    store_.reset();
    files::clearRegionCache();
    core::sessionToken.clear();
    core::currentUser.Clear();
    AppTest::TearDown();
  }

  // Returns whether the condition came true before the wait ended. Widgets settle in either case,
  // so the caller can look at them right away.
  bool waitFor(const std::function<bool()>& done) {
    const bool ok = testsupport::runLoopUntil(done);
    uitest::settle();
    return ok;
  }

  // Waits for the chooser, picks `path` in it and accepts.
  void choose(const std::string& path) {
    ASSERT_TRUE(testsupport::chooseInFileChooser(path)) << "no file chooser, or " << path;
    uitest::settle();
  }

  // A file of `size` bytes under the test's folder.
  std::string writeFile(const std::string& name, std::size_t size, char fill = 'x') {
    const std::string path = dir_.file(name);
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }

  // A real 8 x 8 PNG, so that the preview can draw it.
  std::string writePng(const std::string& name, guint32 rgba) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 8, 8);
    // The colour is read as red, green, blue, alpha: 0xFF0000FF fills the picture with opaque red.
    pixbuf->fill(rgba);
    const std::string path = dir_.file(name);
    pixbuf->save(path, "png");
    return path;
  }

  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  // Asks for both the notification's id and its text, since the text alone could also be found in
  // a label elsewhere in the overlay.
  bool noticeShown(const std::string& text) {
    return overlay_->hasNotification("accountRewardNotice") &&
           uitest::findLabel(*overlay_, text) != nullptr;
  }

  // Searches from the newest dialog back and passes over entries that are listed but no longer
  // open. The wanted type may sit anywhere inside the dialog's content. Gives null when there is
  // none; the caller doesn't own the result.
  template <class Dialog>
  Dialog* openDialog() {
    auto open = ui::openDialogs(*page_);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (!(*it)->isOpen()) continue;
      if (auto* found = uitest::findWidget(*(*it)->content(), [](Gtk::Widget& w) {
            return dynamic_cast<Dialog*>(&w) != nullptr;
          })) {
        return dynamic_cast<Dialog*>(found);
      }
    }
    return nullptr;
  }

  void click(Gtk::Widget& root, const std::string& label) {
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(root, label));
    ASSERT_NE(button, nullptr) << label;
    // Clicks the middle of the button as laid out: one of 80 x 30 is hit at (40, 15). The button
    // needs its allocation first, so settle before calling this.
    const auto a = button->get_allocation();
    uitest::clickAt(*button, a.get_width() / 2.0, a.get_height() / 2.0);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<standin::ProfileStandin> profile_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* page_ = nullptr;
};

}  // namespace profiletest
