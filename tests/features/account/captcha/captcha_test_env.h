// A window with the toast overlay, the stand-in service with its captcha and code
// endpoints, and pointer input for the captcha views.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "features/account/captcha_dialog.h"
#include "tests/support/loop.h"
#include "tests/support/standin_captcha.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_service.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace captchatest {

// Builds a GDK event by hand and passes it to GTK, which handles it before this returns.
// Coordinates are relative to `window`, so the caller must pass the widget's own window. Any type
// other than motion is filled in as a button event.
inline void sendPointer(GdkWindow* window, GdkEventType type, double x, double y) {
  GdkEvent* ev = gdk_event_new(type);
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  if (type == GDK_MOTION_NOTIFY) {
    // The event owns a reference to its window, which `gdk_event_free` drops. Without the extra
    // one here the widget's window would lose a reference it still needs.
    ev->motion.window = GDK_WINDOW(g_object_ref(window));
    ev->motion.send_event = TRUE;
    ev->motion.time = GDK_CURRENT_TIME;
    ev->motion.x = x;
    ev->motion.y = y;
    // Marks the first button as held, which makes the move part of a drag.
    ev->motion.state = GDK_BUTTON1_MASK;
  } else {
    ev->button.window = GDK_WINDOW(g_object_ref(window));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.button = 1;
    // GDK reports the state just before the event, so the button counts as up in a press and as
    // down in a release.
    ev->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  }
  // Hand-made events have no device until one is set, and GTK expects pointer events to have one.
  gdk_event_set_device(ev, pointer);
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// Press at `from`, move in `steps` equal moves by (dx, dy), release: a drag on a widget
// that has its own window (the captcha canvases).
inline void dragOn(Gtk::Widget& widget, double fromX, double fromY, double dx, double dy,
                   int steps = 4) {
  GdkWindow* w = widget.get_window()->gobj();
  sendPointer(w, GDK_BUTTON_PRESS, fromX, fromY);
  for (int i = 1; i <= steps; ++i) {
    // Multiplies before dividing, so the last step lands on the end point: 70 in 4 steps gives
    // 17.5, 35, 52.5 and 70.
    sendPointer(w, GDK_MOTION_NOTIFY, fromX + dx * i / steps, fromY + dy * i / steps);
  }
  sendPointer(w, GDK_BUTTON_RELEASE, fromX + dx, fromY + dy);
  uitest::settle();
}

// Gives each test a fresh service, captcha and window. Dialogs are opened on `page_` and toasts
// appear in `overlay_`; the window owns both, so neither pointer may be used after it is reset.
class CaptchaEnv : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "session-token-42";

  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    startService({});
    core::sessionToken = kToken;
    // The record of sent codes is shared between tests, and one left over would upset the counts.
    standin::sentCodes().clear();
    window_ = std::make_unique<uitest::TestWindow>(1040, 720);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    page_->pack_start(*Gtk::make_managed<Gtk::Label>("表单"), false, false);
    overlay_->add(*page_);
    window_->setContent(*overlay_);
  }

  // May be called again in a test to change the options. That drops the recorded requests and the
  // chosen captcha kind along with the old objects.
  void startService(standin::StandinCaptcha::Options options) {
    // The captcha was built on the service by reference, so it goes before the service is
    // replaced.
    captcha_.reset();
    service_ = std::make_unique<standin::StandinService>();
    captcha_ = std::make_unique<standin::StandinCaptcha>(*service_, options);
    // Starts from the saved settings each time, so only the base address differs however often
    // this runs.
    core::Settings s = saved_;
    s.chatApiBase = service_->baseUrl();
    core::setSettings(s);
    // Makes the client take up the new address; the service's URL may differ each time it is
    // started.
    core::ApiClient::instance().reloadBases();
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Dialogs are closed while the page and the service still exist. Then the window goes, then
    // the queued work is run, and only after that the service, so late callbacks don't find it
    // gone.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    captcha_.reset();
    service_.reset();
    core::sessionToken.clear();
    core::setSettings(saved_);
    core::ApiClient::instance().reloadBases();
  }

  // The open captcha dialog, or null.
  account::CaptchaDialog* dialog() {
    auto open = ui::openDialogs(*page_);
    // A dialog that has been popped may still be listed, and counts as closed here.
    if (open.empty() || !open.back()->isOpen()) return nullptr;
    return dynamic_cast<account::CaptchaDialog*>(open.back()->content());
  }

  // Waits until the open dialog shows a captcha; returns it.
  account::CaptchaDialog* shownCaptcha() {
    const bool ready = testsupport::runLoopUntil([&] {
      // All four are needed: after a failed refresh or during a check the old view is still there,
      // but the dialog may not take input yet.
      auto* d = dialog();
      return d && !d->loading() && d->view() && !d->submitting();
    });
    EXPECT_TRUE(ready) << "no captcha shown";
    uitest::settle();
    // Looked up again, because settling runs the loop and the dialog may have closed meanwhile.
    return ready ? dialog() : nullptr;
  }

  // The test names the kind of view it expects. Another kind gives null and a failure message, so
  // callers check for null before going on.
  template <class View>
  View* shownView() {
    auto* d = shownCaptcha();
    if (!d) return nullptr;
    auto* view = dynamic_cast<View*>(d->view());
    EXPECT_NE(view, nullptr) << "another kind of captcha is shown";
    return view;
  }

  bool waitFor(const std::function<bool()>& done) {
    // The result is the one from before settling, so a passing state can have changed by the time
    // this returns.
    const bool ok = testsupport::runLoopUntil(done);
    uitest::settle();
    return ok;
  }

  std::vector<std::string> toasts() const { return overlay_->toastTexts(); }
  bool toasted(const std::string& text) const {
    // Matches the whole text, so "验证失败" is not found in a longer toast that contains it.
    for (const auto& t : overlay_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  // The bodies the stand-in received on `path`, parsed keeping the key order.
  std::vector<nlohmann::ordered_json> bodiesTo(const std::string& path) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : service_->requestsTo(path)) {
      // The ordered type keeps the keys as sent; the plain one would sort them and hide a wrong
      // order. A body that isn't JSON throws and fails the test.
      out.push_back(nlohmann::ordered_json::parse(r.body));
    }
    return out;
  }

  static std::vector<std::string> keysOf(const nlohmann::ordered_json& body) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    return keys;
  }

  // Taken when the fixture is constructed, before SetUp changes the settings, so TearDown can put
  // them back.
  core::Settings saved_ = core::settings();
  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::StandinCaptcha> captcha_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
  Gtk::Box* page_ = nullptr;
};

}  // namespace captchatest
