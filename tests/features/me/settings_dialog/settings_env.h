// A signed-in user with a phone and no e-mail, the stand-in answering the account, binding
// and me-tab endpoints, the clipboard and URL-launcher plugins on a messenger, and a
// private desktop whose https handler writes each address it gets to a file.
#pragma once

#include <glib/gstdio.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/prefs/preferences.h"
#include "engine/method_channel.h"
#include "features/account/current_user.h"
#include "features/me/views/developer_toggles_page.h"
#include "plugins/native_extensions_plugin.h"
#include "plugins/url_launcher_plugin.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "tests/support/standin_profile_bind.h"
#include "ui/avatar/avatar.h"

namespace settingstest {

// Where the https handler of the process's desktop records what it was given.
inline std::string launchedFile() { return apptest::processHome() + "/launched-https"; }

// The handler: a desktop entry for x-scheme-handler/https, made the default with xdg-mime.
inline bool registerHttpsProbe() {
  // A function-local static makes the registration run once in the process; later calls return the
  // first result, a failure included.
  static const bool registered = [] {
    const std::string home = apptest::processHome();
    const std::string apps = home + "/data/applications";
    // The folder has to exist before the desktop entry is written, because ofstream creates files
    // but no directories.
    g_mkdir_with_parents(apps.c_str(), 0700);
    const std::string script = home + "/https-probe.sh";
    {
      // The inner scope closes the stream, so the whole script is on disk before its mode is
      // changed and it can be run.
      std::ofstream out(script);
      // Each address goes through printf's %s, so percent signs and backslashes in it are written
      // as they are. Appending keeps one line per launch, which is what launchedAddresses() splits
      // on.
      out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << launchedFile() << "'\n";
    }
    // ofstream creates the file without execute permission, and Exec= starts it directly.
    g_chmod(script.c_str(), 0700);
    {
      std::ofstream out(apps + "/larkbay-https-probe.desktop");
      out << "[Desktop Entry]\nType=Application\nName=Https probe\nExec=" << script
          << " %u\nMimeType=x-scheme-handler/https;\n";
    }
    int status = -1;
    try {
      std::vector<std::string> argv = {"xdg-mime", "default", "larkbay-https-probe.desktop",
                                       "x-scheme-handler/https"};
      Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, Glib::SlotSpawnChildSetup(), nullptr,
                       nullptr, &status);
    } catch (const Glib::Error& e) {
      // A program that cannot be started throws and is recorded as a test failure here. One that
      // runs but exits with an error only yields false, so the caller has to check the result.
      ADD_FAILURE() << "xdg-mime: " << e.what();
      return false;
    }
    return status == 0;
  }();
  return registered;
}

// The addresses the handler got so far, in order.
inline std::vector<std::string> launchedAddresses() {
  std::vector<std::string> out;
  // With no launch yet the file does not exist, the read loop ends at once and the result is
  // empty. Neither this reader nor the script empties the file, so addresses from earlier launches
  // stay in front.
  std::ifstream in(launchedFile());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline constexpr char kUserId[] = "u-1";

class SettingsEnv : public metest::CoinEnv {
 protected:
  void SetUp() override {
    CoinEnv::SetUp();
    // A skip in the base SetUp returns only from that function, so the rest has to be left out
    // explicitly.
    if (IsSkipped()) return;
    store_ = openDefaultPreferences();
    // Values an earlier test left in the default store must not reach this one.
    store_->clear();
    ui::setGifAvatarStatic(false);
    bind_ = std::make_unique<standin::ProfileBindStandin>(*service_, accounts_.get());
    // The account for kUserPhone must exist by now, because the lookup result is dereferenced at
    // once.
    bind_->setUser(*accounts_->userByPhone(metest::kUserPhone));
    core::blockOn(account::loadCurrentUser());
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    launcher_ = std::make_unique<plugins::UrlLauncherPlugin>(messenger_);
    // A copy by value, so later setSettings() calls do not alter it and TearDown can put it back.
    settings_ = core::settings();
  }
  void TearDown() override {
    CoinEnv::TearDown();
    launcher_.reset();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    bind_.reset();
    ui::setGifAvatarStatic(false);
    core::setSettings(settings_);
  }

  void setDeveloperIds(const std::string& ids) {
    // Copies the current settings and replaces one field, so the others keep their values.
    core::Settings s = core::settings();
    s.developerUserIds = ids;
    core::setSettings(s);
  }

  int openCount() {
    int n = 0;
    // Asks each listed route whether it is open, so one that is listed but already closed is not
    // counted.
    for (auto& d : ui::openDialogs(*page_)) n += d->isOpen() ? 1 : 0;
    return n;
  }
  template <class W>
  int openOf() {
    // Counts dialogs, not widgets: a dialog holding two widgets of type W adds one. The content
    // itself may be the W or may hold it at some depth.
    int n = 0;
    for (auto& d : ui::openDialogs(*page_)) {
      if (d->isOpen() && d->content() &&
          (dynamic_cast<W*>(d->content()) || uitest::findWidget(*d->content(), [](Gtk::Widget& w) {
             return dynamic_cast<W*>(&w) != nullptr;
           })))
        ++n;
    }
    return n;
  }
  int toastCount(const std::string& text) const {
    int n = 0;
    // Compares whole texts and counts repeats, so a test can tell one toast from the same toast
    // shown twice.
    for (const auto& t : overlay_->toastTexts()) n += t == text ? 1 : 0;
    return n;
  }

  std::shared_ptr<core::Preferences> store_;
  std::unique_ptr<standin::ProfileBindStandin> bind_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<plugins::UrlLauncherPlugin> launcher_;
  core::Settings settings_;
};

}  // namespace settingstest
