// A window with the toast overlay, the stand-in answering the account and the me tab's
// coin and membership endpoints, and a signed-in user.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/toast/toast_overlay.h"
#include "core/state/container.h"
#include "features/account/api.h"
#include "tests/app/app_test_env.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_me.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace metest {

inline constexpr char kUserPhone[] = "13800000001";

// Owns everything a coin page test needs. overlay_ and page_ are plain pointers to managed widgets
// inside window_, so they dangle once the window is reset.
class CoinEnv : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    accounts_ = std::make_unique<standin::AccountStandin>(*service_);
    me_ = std::make_unique<standin::MeStandin>(*service_, accounts_.get());
    standin::AccountUser user;
    user.userId = "u-1";
    user.nickname = "小明";
    user.phone = kUserPhone;
    accounts_->addUser(user);
    signIn();
    window_ = std::make_unique<uitest::TestWindow>(1040, 720);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    overlay_->add(*page_);
    window_->setContent(*overlay_);
  }

  // Takes things down from the outside in: dialogs are popped while page_ still exists, the window
  // goes next, the loop drains what is still queued, and then the container and the base service
  // go.
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    AppTest::TearDown();
  }

  // Plants the code "1" for the phone and logs in with that same code, blocking until the answer
  // is there. An answer without a token string makes get throw, so a broken login shows up here
  // and not later in a page.
  void signIn() {
    standin::sentCodes()[kUserPhone] = "1";
    auto answer = core::blockOn(account::verificationLogin(kUserPhone, "1", "d", "linux"));
    core::saveSessionToken(nlohmann::json::parse(answer)["data"]["token"].get<std::string>());
  }

  // The user's record as the stand-in gives it from now on.
  void setUser(const std::function<void(standin::AccountUser&)>& change) {
    // Works on a copy that is handed back through addUser. The lookup is dereferenced unchecked,
    // so the user must still be registered under kUserPhone.
    standin::AccountUser user = *accounts_->userByPhone(kUserPhone);
    change(user);
    accounts_->addUser(user);
  }

  // Searches from the back of the list and skips dialogs that are listed but no longer open; null
  // when none is open.
  Gtk::Widget* top() {
    auto open = ui::openDialogs(*page_);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if ((*it)->isOpen()) return (*it)->content();
    }
    return nullptr;
  }
  // Accepts the dialog's content itself or else a W found inside it; null means no open dialog or
  // no such widget.
  template <class W>
  W* topAs() {
    Gtk::Widget* t = top();
    if (!t) return nullptr;
    if (auto* w = dynamic_cast<W*>(t)) return w;
    return dynamic_cast<W*>(
        uitest::findWidget(*t, [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr; }));
  }

  // Settles before each check so that done() sees widgets already laid out, and once more
  // afterwards for the caller's next checks.
  bool waitFor(const std::function<bool()>& done) {
    const bool ok = testsupport::runLoopUntil([&] {
      uitest::settle();
      return done();
    });
    uitest::settle();
    return ok;
  }
  bool toasted(const std::string& text) const {
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  std::size_t requests(const std::string& path) const { return service_->requestsTo(path).size(); }

  // Writes the window as <build>/snapshots/me/<name>.png, and a copy under
  // LARKBAY_SCREENSHOT_DIR when set.
  void snap(const std::string& name, ui::Argb background) {
    // An ASSERT in here leaves snap() alone; the calling test carries on.
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(*window_->window().get_child(), "me/" + name, background);
    std::ifstream written(path, std::ios::binary);
    ASSERT_TRUE(written.good()) << path;
    if (const char* dir = g_getenv("LARKBAY_SCREENSHOT_DIR")) {
      g_mkdir_with_parents(dir, 0755);
      std::ofstream copy(std::string(dir) + "/" + name + ".png", std::ios::binary);
      copy << written.rdbuf();
    }
  }

  std::unique_ptr<standin::AccountStandin> accounts_;
  std::unique_ptr<standin::MeStandin> me_;
  std::unique_ptr<core::Container> container_ = std::make_unique<core::Container>();
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* page_ = nullptr;
};

}  // namespace metest
