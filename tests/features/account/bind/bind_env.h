// A window with the toast overlay and the stand-in answering captchas, codes, binding,
// devices and deactivation; helpers that find fields and buttons in the top dialog and type
// into them key by key.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/app_container.h"
#include "core/proto/user.pb.h"
#include "features/account/views/captcha_views.h"
#include "tests/features/account/captcha/captcha_test_env.h"
#include "tests/support/standin_profile_bind.h"

namespace bindtest {

using uitest::typeCharacter;

// Clicks the middle of a widget.
inline void click(Gtk::Widget& widget) { uitest::clickMiddle(widget); }

// Finds, in `root`, the mapped entry with the hint or the mapped button with the label.
inline Gtk::Entry* entryIn(Gtk::Widget& root, const std::string& hint) {
  return uitest::findEntry(root, hint);
}
inline Gtk::Button* buttonIn(Gtk::Widget& root, const std::string& label) {
  return dynamic_cast<Gtk::Button*>(uitest::findWidget(root, [&](Gtk::Widget& w) {
    auto* b = dynamic_cast<Gtk::Button*>(&w);
    return b && b->get_label() == label && b->get_mapped();
  }));
}

// The wire bytes of a UserInfoResponse with this user.
inline std::string userInfoBytes(const proto::User& user) {
  proto::UserInfoResponse answer;
  answer.mutable_header()->set_code(proto::CS_SUCCESS);
  *answer.mutable_user() = user;
  return answer.SerializeAsString();
}

class BindEnv : public captchatest::CaptchaEnv {
 protected:
  void SetUp() override {
    CaptchaEnv::SetUp();
    if (IsSkipped()) return;
    // Click captchas without characters: "确认" answers at once.
    startService({.dotCount = 0});
    captcha_->setKind(standin::CaptchaKind::click);
    bind_ = std::make_unique<standin::ProfileBindStandin>(*service_);
    app::resetAppContainer();
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    CaptchaEnv::TearDown();
    bind_.reset();
    app::resetAppContainer();
    core::currentUser = proto::User();
  }

  // The top open dialog's widget (null when none is open).
  Gtk::Widget* top() {
    auto open = ui::openDialogs(*page_);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if ((*it)->isOpen()) return (*it)->content();
    }
    return nullptr;
  }

  Gtk::Entry& field(const std::string& hint) {
    Gtk::Widget* root = top();
    Gtk::Entry* e = root ? entryIn(*root, hint) : nullptr;
    if (!e) throw std::runtime_error("no field " + hint);
    return *e;
  }
  Gtk::Button& button(const std::string& label) {
    Gtk::Widget* root = top();
    Gtk::Button* b = root ? buttonIn(*root, label) : nullptr;
    if (!b) throw std::runtime_error("no button " + label);
    return *b;
  }
  bool hasButton(const std::string& label) {
    Gtk::Widget* root = top();
    return root && buttonIn(*root, label);
  }
  bool shows(const std::string& text) {
    Gtk::Widget* root = top();
    return root && uitest::findLabel(*root, text);
  }

  // Focuses the field, selects what it holds and types `text` over it key by key.
  void type(const std::string& hint, const std::string& text) {
    Gtk::Entry& e = field(hint);
    e.grab_focus();
    e.select_region(0, -1);
    if (text.empty()) uitest::pressKey(window_->window(), GDK_KEY_BackSpace);
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      typeCharacter(window_->window(), g_utf8_get_char(p));
    }
    uitest::settle();
  }
  void tap(const std::string& label) { click(button(label)); }

  // Taps the code button, answers the captcha and waits for the code sent to `address`.
  std::string requestCode(Gtk::Button& codeButton, const std::string& address) {
    standin::sentCodes().erase(address);
    click(codeButton);
    auto* view = shownView<account::ClickCaptchaView>();
    if (!view) return "";
    click(view->confirmButton());
    waitFor([&] { return standin::sentCodes().count(address) > 0 && dialog() == nullptr; });
    auto it = standin::sentCodes().find(address);
    return it == standin::sentCodes().end() ? "" : it->second;
  }

  void clearToasts() { overlay_->closeAll(); }

  std::unique_ptr<standin::ProfileBindStandin> bind_;
};

}  // namespace bindtest
