// Shared set-up of the application tests: a private data and config folder for the process
// (set before anything asks GLib for it), the stand-in service as the API, an open
// preferences store and a fresh session.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace apptest {

// The process's XDG folders, made at first use, before GLib caches them.
inline const std::string& processHome() {
  static const std::string home = [] {
    // A death test's child re-runs this program; it keeps its parent's folders.
    constexpr const char* kInherited = "LARKBAY_APP_TEST_HOME";
    std::string path;
    if (const char* inherited = g_getenv(kInherited)) {
      path = inherited;
    } else {
      static testsupport::TempDir dir;  // removed when the program ends
      path = dir.path();
      g_setenv(kInherited, path.c_str(), TRUE);
    }
    g_setenv("XDG_DATA_HOME", (path + "/data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), TRUE);
    g_mkdir_with_parents((path + "/data").c_str(), 0700);
    g_mkdir_with_parents((path + "/config").c_str(), 0700);
    return path;
  }();
  return home;
}
// Runs before main(): GLib reads the variables once.
inline const bool kProcessHomeReady = !processHome().empty();

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gtk::Main::init_gtkmm_internals();
    service_ = std::make_unique<standin::StandinService>();
    core::Settings s = core::settings();
    s.chatApiBase = service_->baseUrl();
    s.webApiBase = service_->baseUrl() + "web/";
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::setUploadSizeLimits(core::UploadSizeLimits{});
    core::resetCdnBases();
    core::sessionToken.clear();
    core::sessionGeneration = 0;
    core::currentUser.Clear();
    core::appVersion = core::packageVersion();
  }

  void TearDown() override {
    if (auto prefs = core::preferencesStore()) core::blockOn(prefs->flush());
    core::setPreferencesStore(nullptr);
    testsupport::drainLoop();
  }

  // Opens the process's preferences file (the one start-up opens) and makes it the store.
  std::shared_ptr<core::Preferences> openDefaultPreferences() {
    auto prefs = core::blockOn(core::Preferences::open(core::Preferences::defaultPath()));
    core::setPreferencesStore(prefs);
    return prefs;
  }

  // Empties the preferences file start-up will read.
  void clearStoredPreferences() {
    auto prefs = openDefaultPreferences();
    prefs->clear();
    core::blockOn(prefs->flush());
    core::setPreferencesStore(nullptr);
  }

  std::unique_ptr<standin::StandinService> service_;
};

}  // namespace apptest
