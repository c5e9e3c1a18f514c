// The world of the WebDAV mount tests: the stand-in as chat API with the mount endpoints and
// the test key pair, a signed-in user, a download folder in a temporary directory, a URL
// launcher that records, the toast overlay, a fresh container and a window for dialogs.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/files/file_storage.h"
#include "features/files/webdav_mounts.h"
#include "tests/support/loop.h"
#include "ui/common/discard.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_webdav_mounts.h"
#include "tests/ui/support/ui_test.h"

namespace webdavtest {

inline constexpr char kGroup[] = "g-500";
inline constexpr char kOwner[] = "u-owner";

// Construction changes process-wide state: settings, session token, signed-in user and log sink.
// Only one instance should therefore exist at a time, and it has to outlive the code under test.
class MountsWorld {
 public:
  MountsWorld() {
    testsupport::useStandinApi(service);
    core::Settings s = core::settings();
    // Changes a copy of the current settings, taken after useStandinApi so that whatever that call
    // configured is kept.
    s.mountPublicKeyFile = standin::mountTestPublicKeyFile();
    core::setSettings(s);
    core::saveSessionToken("token-webdav");
    core::currentUser.Clear();
    core::currentUser.set_userid(kOwner);
    // A member by default; tests of other states overwrite this.
    core::currentUser.set_isvip(1);
    previousSink_ = core::setAppLogSink([this](std::string_view line) { logs.emplace_back(line); });
  }
  ~MountsWorld() {
    // The installed sink captures this object, so it is replaced before `logs` is destroyed.
    core::setAppLogSink(previousSink_);
    core::sessionToken.clear();
    core::currentUser.Clear();
  }
  bool logged(const std::string& part) const {
    for (const auto& l : logs) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

  standin::StandinService service;
  // Built on `service`, so it must be declared after it; it is then also destroyed first.
  standin::MountStandin mounts{service};
  std::vector<std::string> logs;

 private:
  core::LogSink previousSink_;
};

// A window with the toast overlay, a download folder and a recording launcher.
class WebdavUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leaves world_ null, which is how TearDown and derived fixtures recognise a skipped test.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    world_ = std::make_unique<MountsWorld>();
    downloads_ = dir_.file("下载");
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    prefs_->setString(files::kFileStoragePathKey, downloads_);
    // Records instead of opening. File URIs are turned back into paths, so "%23note.txt" is stored
    // as "#note.txt" and compares with a plain path; anything that is no file URI is kept as it
    // came.
    previousLauncher_ = files::setUriLauncher([this](const std::string& uri) {
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      opened_.push_back(path ? path : uri);
      g_free(path);
    });
    window_ = std::make_unique<uitest::TestWindow>(1280, 800);
    toasts_ = Gtk::make_managed<app::ToastOverlay>();
    anchor_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // Both widgets are managed and belong to their parents, so toasts_ and anchor_ are usable only
    // while window_ exists.
    toasts_->add(*anchor_);
    window_->setContent(*toasts_);
    container_ = std::make_unique<core::Container>();
  }
  void TearDown() override {
    if (!world_) return;
    // The order matters: the container goes first, pending callbacks then run while the window and
    // the world still exist, and the world goes last. The launcher is put back because it captures
    // this fixture.
    container_.reset();
    testsupport::drainLoop();
    window_.reset();
    files::setUriLauncher(previousLauncher_);
    core::setPreferencesStore(nullptr);
    world_.reset();
  }

  // Puts `page` (managed) into the window and lets it draw.
  void show(Gtk::Widget& page) {
    ui::discardChildren(*anchor_);
    anchor_->pack_start(page, Gtk::PACK_EXPAND_WIDGET);
    anchor_->show_all();
    uitest::settle();
  }
  // Matches the whole text, unlike logged(), which accepts a part of a line.
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  bool waitForToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toastShown(text); });
  }
  Gtk::Window& window() { return window_->window(); }

  testsupport::TempDir dir_;
  std::unique_ptr<MountsWorld> world_;
  std::string downloads_;
  std::shared_ptr<core::Preferences> prefs_;
  files::UriLauncher previousLauncher_;
  std::vector<std::string> opened_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* toasts_ = nullptr;
  Gtk::Box* anchor_ = nullptr;
  std::unique_ptr<core::Container> container_;
};

}  // namespace webdavtest
