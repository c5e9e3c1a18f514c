// The whole root view in a window, on the application's container, with the account
// feature installed and the stand-in answering the account endpoints.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/root/root_app.h"
#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/channels/platform_channel.h"
#include "core/ws/websocket_service.h"
#include "engine/method_channel.h"
#include "features/account/install.h"
#include "features/account/views/login_page.h"
#include "tests/app/app_test_env.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"
#include "tests/ui/support/ui_test.h"

namespace logintest {

// One character as a key press and release, then the events it caused.
inline void typeCharacter(Gtk::Window& window, gunichar c) {
  uitest::typeCharacter(window, c);
  uitest::settle();
}

inline constexpr int kWindowWidth = 1040;
inline constexpr int kWindowHeight = 720;

// Starts the application as a user would meet it, signed out and on the sign-in page. The order in
// SetUp matters: the service's answers, the settings and the platform channels must be ready
// before the root view is built, as building it sets the application going.
class LoginTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    uitest::initGtkmm();
    // Preferences outlast a single test. Clearing them keeps a token stored by an earlier sign-in
    // from being picked up by this one.
    openDefaultPreferences()->clear();
    accounts_ = std::make_unique<standin::AccountStandin>(*service_);
    service_->onJson("GET", "v1/misc/configure-distribution",
                     {{"websocketUrl", service_->websocketUrl()}});
    service_->onJson("GET", "v1/misc/gray-status", {{"status", 0}});
    // The table of sent codes is shared by all tests in the process, so leftovers would let a code
    // from another test pass.
    standin::sentCodes().clear();
    // A fixed id makes request bodies comparable as whole strings.
    core::deviceIdValue() = "dev-1";
    core::Settings s = core::settings();
    s.websocketUrl = service_->websocketUrl();
    core::setSettings(s);
    // The window and tray plugins the home shell talks to: every call succeeds.
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    for (const char* name : {"window_manager", "system_tray"}) {
      auto channel =
          std::make_unique<engine::MethodChannel>(messenger_, name, engine::Side::Platform);
      channel->setMethodCallHandler(
          [](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
            // isVisible is the one call here that answers with a value. The others succeed with an
            // empty result, which is enough for callers that just wait for completion.
            if (call.method == "isVisible") {
              r->success(engine::Value(true));
            } else {
              r->success();
            }
          });
      channels_.push_back(std::move(channel));
    }
    // The feature is installed and the container renewed before RootApp is made, so the view finds
    // the account pages in place and no state from an earlier test.
    account::install();
    app::resetAppContainer();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(kWindowWidth, kWindowHeight);
    // The window owns the managed root view. root_ is a plain pointer to it and must not be used
    // once window_ is reset.
    root_ = Gtk::manage(new app::RootApp(app::appContainer()));
    window_->add(*root_);
    window_->show_all();
    testsupport::runLoopUntil([&] { return root_->get_mapped(); });
    uitest::settle();
  }

  void TearDown() override {
    // The link is stopped first so that it does not try to reconnect during the teardown. The
    // window goes before the container its views were built on, and the loop is drained in between
    // so that work queued by their destruction still finds the container.
    core::WebSocketService::instance().stopManually();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    core::deviceIdValue().clear();
    // The channels are released before the messenger is withdrawn from the core, the reverse of
    // the order in SetUp.
    channels_.clear();
    core::setPlatformMessenger(nullptr);
    AppTest::TearDown();
  }

  // The sign-in page on screen, or null.
  account::LoginPage* page() {
    return dynamic_cast<account::LoginPage*>(uitest::findWidget(
        *root_, [](Gtk::Widget& w) { return dynamic_cast<account::LoginPage*>(&w) != nullptr; }));
  }

  Gtk::Entry& field(const std::string& hint) {
    Gtk::Entry* found = uitest::findEntry(*root_, hint);
    // Throwing ends the test with the missing hint in its message, and lets the helper return a
    // reference that callers need not check.
    if (!found) throw std::runtime_error("no field " + hint);
    return *found;
  }

  // Focuses the field and types `text` key by key.
  void type(const std::string& hint, const std::string& text) {
    Gtk::Entry& entry = field(hint);
    entry.grab_focus();
    // Steps by UTF-8 character and not by byte, so a multi-byte character is typed as one key.
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      typeCharacter(*window_, g_utf8_get_char(p));
    }
  }

  Gtk::Widget& button(const std::string& label) {
    Gtk::Widget* found = uitest::findWidget(*root_, [&](Gtk::Widget& w) {
      auto* b = dynamic_cast<Gtk::Button*>(&w);
      // A button that exists but is not mapped does not count, so a click can't go to a form that
      // is not on screen.
      return b && b->get_label() == label && b->get_mapped();
    });
    if (!found) throw std::runtime_error("no button " + label);
    return *found;
  }

  void click(Gtk::Widget& widget) {
    uitest::clickAt(widget, widget.get_allocated_width() / 2.0,
                    widget.get_allocated_height() / 2.0);
  }
  void click(const std::string& label) { click(button(label)); }

  // A double click as the window system delivers it: press, release, press, the double
  // press and release, all handled before the loop runs again; then the loop settles.
  // Nothing here touches the widget after the loop ran (it may be gone by then).
  void doubleClick(Gtk::Widget& widget) {
    GdkWindow* target = widget.get_window()->gobj();
    double x = widget.get_allocated_width() / 2.0;
    double y = widget.get_allocated_height() / 2.0;
    GdkWindow* input = nullptr;
    // GTK widgets without a window of their own, buttons among them, may take input through a
    // child window whose user data is the widget. If there is one, the event must name it, and the
    // centre is already relative to it.
    for (GList* l = gdk_window_peek_children(target); l && !input; l = l->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
      if (owner == widget.gobj()) input = GDK_WINDOW(l->data);
    }
    if (input) {
      target = input;
    } else if (!widget.get_has_window()) {
      // Without such a window the event goes to the parent's window, where the position has to
      // include the widget's offset: a 100 wide widget at x 40 has its centre at 90.
      x += widget.get_allocation().get_x();
      y += widget.get_allocation().get_y();
    }
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE, GDK_BUTTON_PRESS,
                              GDK_2BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* ev = gdk_event_new(type);
      // gdk_event_free drops a reference to the event's window, so each event takes its own.
      ev->button.window = GDK_WINDOW(g_object_ref(target));
      ev->button.send_event = TRUE;
      ev->button.time = GDK_CURRENT_TIME;
      ev->button.x = x;
      ev->button.y = y;
      ev->button.button = 1;
      gdk_event_set_device(ev, pointer);
      // Dispatches the event at once without running the loop, so no answer can be processed
      // between the two clicks.
      gtk_main_do_event(ev);
      gdk_event_free(ev);
    }
    uitest::settle();
  }

  void tickAgreement() {
    Gtk::Widget* box = uitest::findByClass(*root_, "login-agree-box");
    // The assertion returns from this helper only. The box toggles, so a second call takes the
    // tick away again.
    ASSERT_NE(box, nullptr);
    click(*box);
  }

  std::vector<std::string> toasts() {
    auto* overlay = app::ToastOverlay::current();
    // Before an overlay exists there is simply nothing shown, so the list is empty rather than an
    // error.
    return overlay ? overlay->toastTexts() : std::vector<std::string>{};
  }
  bool toastShown(const std::string& text) {
    auto now = toasts();
    return std::find(now.begin(), now.end(), text) != now.end();
  }
  void clearToasts() {
    if (auto* overlay = app::ToastOverlay::current()) overlay->closeAll();
  }

  std::unique_ptr<standin::AccountStandin> accounts_;
  std::shared_ptr<engine::Messenger> messenger_;
  // Keeps the platform side's channels, and with them their handlers, for as long as the
  // application may call them.
  std::vector<std::unique_ptr<engine::MethodChannel>> channels_;
  std::unique_ptr<Gtk::Window> window_;
  app::RootApp* root_ = nullptr;
};

}  // namespace logintest
