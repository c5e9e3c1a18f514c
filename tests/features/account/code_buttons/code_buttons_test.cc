// The code buttons against the stand-in: address checks, the captcha, the request each
// variant sends, what an error does, and the countdown on the manual clock.
#include "features/account/code_buttons.h"

#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "features/account/views/captcha_views.h"
#include "tests/features/account/captcha/captcha_test_env.h"

namespace {

using account::CodeButtonVariant;
using standin::CaptchaKind;

constexpr const char* kEmailPath = "v1/verification/get-email-verification-code";
constexpr const char* kSmsPath = "v1/verification/get-verification-code";
constexpr const char* kPhone = "13800138000";
constexpr const char* kEmail = "ada@example.com";

TEST(AddressChecks, EmailAndPhone) {
  // An "@" somewhere is all these cases ask for, so "@" alone passes.
  const std::pair<const char*, bool> emails[] = {{"a@", true},
                                                 {"ada@example.com", true},
                                                 {"@", true},
                                                 {"ada.example.com", false},
                                                 {"", false}};
  for (const auto& [text, ok] : emails) EXPECT_EQ(account::isValidEmail(text), ok) << text;
  // A number needs eleven characters with a leading 1: "+8613800138000" has fourteen, and
  // "23800138000" has the length but the wrong start. The last entry is 1 plus ten full-width
  // digits of three bytes, 31 bytes in UTF-8, so a byte count would refuse it.
  const std::pair<const char*, bool> phones[] = {
      {"13800138000", true},           {"+8613800138000", false}, {"23800138000", false},
      {"1380013800", false},           {"138001380001", false},   {"", false},
      {"1３８００１３８０００", true},  // eleven characters, not eleven bytes
  };
  for (const auto& [text, ok] : phones) EXPECT_EQ(account::isValidPhone(text), ok) << text;
}

// Holds one live button at a time. The fixture owns it through a plain pointer, so a test that
// deletes the button itself must also set button_ to null, or TearDown would delete it again.
class CodeButtonsTest : public captchatest::CaptchaEnv {
 protected:
  void SetUp() override {
    CaptchaEnv::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked here
    // before the service is started.
    if (IsSkipped()) return;
    // Click captchas without characters: "确认" answers at once.
    startService({.dotCount = 0});
    captcha_->setKind(CaptchaKind::click);
  }

  void TearDown() override {
    // The button leaves the page before it is deleted, and both happen before the base class tears
    // its environment down.
    if (button_) page_->remove(*button_);
    delete button_;
    button_ = nullptr;
    // The current user is global state; resetting it keeps one test's address out of the next
    // test's deactivation checks.
    core::currentUser = proto::User();
    CaptchaEnv::TearDown();
  }

  template <class B, class... Args>
  B* make(Args... args) {
    // Created with plain new rather than as a managed widget, so that a test decides when the
    // button is destroyed. The loop settles before returning because tap() needs the button's
    // allocated size.
    auto* b = new B(args...);
    button_ = b;
    page_->pack_start(*b, false, false);
    b->show();
    uitest::settle();
    return b;
  }

  void tap() {
    uitest::clickAt(*button_, button_->get_allocated_width() / 2,
                    button_->get_allocated_height() / 2);
  }

  // Answers the open captcha.
  void solve() {
    auto* view = shownView<account::ClickCaptchaView>();
    // A failed ASSERT leaves solve() but not the calling test, which goes on to its own wait and
    // fails there.
    ASSERT_NE(view, nullptr);
    // With no characters to tap the confirm button is enabled from the start, so one click is a
    // full answer.
    Gtk::Button& b = view->confirmButton();
    uitest::clickAt(b, b.get_allocated_width() / 2, b.get_allocated_height() / 2);
  }

  std::string face() const {
    // A child that is not a label gives an empty text, so a comparison with the expected face
    // fails instead of crashing.
    auto* label = dynamic_cast<Gtk::Label*>(button_->get_child());
    return label ? label->get_text() : "";
  }

  bool hasClass(const char* name) const { return button_->get_style_context()->has_class(name); }

  Gtk::Button* button_ = nullptr;
};

TEST_F(CodeButtonsTest, CountdownOnTheProcessClock) {
  // The clock is in place before the button exists, so the countdown runs on it and moves only
  // when the test advances it. Waiting for the request still uses the real main loop.
  core::ScopedManualClock clock;
  auto* b = make<account::PhoneCodeButton>(CodeButtonVariant::login, kPhone);
  EXPECT_EQ(face(), "获取验证码");
  EXPECT_TRUE(hasClass("ready"));
  tap();
  solve();
  // The countdown starts after the code request has been answered, not on the tap or on solving
  // the captcha, so the test has to wait for 60.
  ASSERT_TRUE(waitFor([&] { return b->countdown() == 60; }));
  EXPECT_TRUE(toasted("已发送"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(face(), "60秒后重新获取");
  EXPECT_TRUE(hasClass("waiting"));
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(b->countdown(), 59);
  EXPECT_EQ(face(), "59秒后重新获取");

  // During the countdown a valid number does nothing at all...
  tap();
  testsupport::drainLoop();
  EXPECT_EQ(dialog(), nullptr);
  // One captcha was issued in the whole test so far, which shows that the tap stopped before
  // asking for another, not merely that no dialog opened.
  EXPECT_EQ(captcha_->issuedCount(), 1);
  // ...while a malformed one is still reported: the format check comes first.
  b->setPhone("1380013800");
  tap();
  EXPECT_TRUE(toasted("手机号格式不正确"));
  EXPECT_EQ(dialog(), nullptr);

  // 59 less 58 leaves 1, the last value at which the button still waits. One more second makes it
  // 0 and brings the first text back.
  clock.advance(std::chrono::seconds(58));
  EXPECT_EQ(b->countdown(), 1);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(b->countdown(), 0);
  EXPECT_EQ(face(), "获取验证码");
  // Time that passes after the end must not take the count below zero or start it again.
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(b->countdown(), 0);
}

TEST_F(CodeButtonsTest, ResetAndDisposeStopTheCountdown) {
  core::ScopedManualClock clock;
  auto* b = make<account::EmailCodeButton>(CodeButtonVariant::binding, kEmail, "");
  tap();
  solve();
  ASSERT_TRUE(waitFor([&] { return b->countdown() == 60; }));
  // Timers are compared as a difference and not as a total, so anything else pending on the clock
  // does not matter. reset() must cancel the countdown's timer and not just set the number to 0.
  const std::size_t timers = clock.pendingTimers();
  b->reset();
  EXPECT_EQ(b->countdown(), 0);
  EXPECT_EQ(face(), "获取验证码");
  EXPECT_EQ(clock.pendingTimers(), timers - 1);

  tap();
  solve();
  ASSERT_TRUE(waitFor([&] { return b->countdown() == 60; }));
  const std::size_t running = clock.pendingTimers();
  // Destroying the button in the middle of a countdown must cancel its timer as reset() does;
  // otherwise the advance below would call into freed memory.
  page_->remove(*b);
  delete b;
  button_ = nullptr;
  EXPECT_EQ(clock.pendingTimers(), running - 1);
  clock.advance(std::chrono::seconds(61));  // nothing fires into the gone button
}

TEST_F(CodeButtonsTest, EmailRequestCarriesTheButtonsTyp) {
  struct Case {
    CodeButtonVariant variant;
    std::string typ;
  } cases[] = {{CodeButtonVariant::login, "forget_password"},
               {CodeButtonVariant::login, "email_register"},
               {CodeButtonVariant::binding, ""},
               {CodeButtonVariant::deactivation, "email_register_user"}};
  // The deactivation variant compares the address with the signed-in user's, so without this its
  // case would stop at a toast and send nothing.
  core::currentUser.set_email(kEmail);
  for (const auto& c : cases) {
    // The record is emptied for each case so that exactly one body is expected below.
    service_->clearRequests();
    // The form pushes its mode into the live button.
    auto* b = make<account::EmailCodeButton>(c.variant, kEmail, "stale");
    // The button was built with "stale"; finding c.typ in the body shows that the value is read
    // when sending and not kept from construction.
    b->setTyp(c.typ);
    tap();
    solve();
    ASSERT_TRUE(waitFor([&] { return b->countdown() == 60; })) << c.typ;
    const auto bodies = bodiesTo(kEmailPath);
    ASSERT_EQ(bodies.size(), 1u);
    // The comparison covers the order of the keys too: the address and typ come first, followed by
    // the fields of the captcha answer.
    EXPECT_EQ(keysOf(bodies[0]),
              (std::vector<std::string>{"email", "typ", "captcha_type", "id", "points"}));
    EXPECT_EQ(bodies[0]["email"], kEmail);
    EXPECT_EQ(bodies[0]["typ"], c.typ);
    EXPECT_EQ(bodies[0]["captcha_type"], "click");
    EXPECT_EQ(standin::sentCodes().at(kEmail).size(), 6u);
    EXPECT_FALSE(overlay_->loadingShown());
    page_->remove(*b);
    delete b;
    button_ = nullptr;
  }
}

TEST_F(CodeButtonsTest, AddressChecksBeforeTheCaptcha) {
  core::currentUser.set_email(kEmail);
  core::currentUser.set_phone(kPhone);
  struct Case {
    bool email;
    CodeButtonVariant variant;
    std::string address;
    // The rows also fix the order of the checks: "bad" on a deactivation button gets the format
    // message, not the one about a differing address. Login and binding accept an address other
    // than the user's own; deactivation insists on it.
    const char* toast;  // null: the captcha opens
  } cases[] = {
      {true, CodeButtonVariant::login, "ada.example.com", "邮箱格式不正确"},
      {true, CodeButtonVariant::binding, "other@example.com", nullptr},
      {true, CodeButtonVariant::deactivation, "other@example.com", "请输入正确的邮箱信息"},
      {true, CodeButtonVariant::deactivation, "bad", "邮箱格式不正确"},
      {true, CodeButtonVariant::deactivation, kEmail, nullptr},
      {false, CodeButtonVariant::login, "+8613800138000", "手机号格式不正确"},
      {false, CodeButtonVariant::binding, "13900139000", nullptr},
      {false, CodeButtonVariant::deactivation, "13900139000", "请输入正确的手机号"},
      {false, CodeButtonVariant::deactivation, kPhone, nullptr},
  };
  for (const auto& c : cases) {
    // Toasts of the previous row must go, since the rows without a message expect the list to be
    // empty.
    overlay_->closeAll();
    if (c.email) {
      make<account::EmailCodeButton>(c.variant, c.address, "");
    } else {
      make<account::PhoneCodeButton>(c.variant, c.address);
    }
    tap();
    if (c.toast) {
      EXPECT_TRUE(toasted(c.toast)) << c.address;
      EXPECT_EQ(dialog(), nullptr) << c.address;
    } else {
      EXPECT_TRUE(toasts().empty()) << c.address;
      ASSERT_NE(shownCaptcha(), nullptr) << c.address;
      // The captcha is closed without an answer. That is why both code endpoints must still be
      // without requests after the loop.
      for (auto& d : ui::openDialogs(*page_)) d->pop();
    }
    uitest::settle();
    page_->remove(*button_);
    delete button_;
    button_ = nullptr;
  }
  EXPECT_TRUE(service_->requestsTo(kEmailPath).empty());
  EXPECT_TRUE(service_->requestsTo(kSmsPath).empty());
}

TEST_F(CodeButtonsTest, WhatAFailedRequestDoesInEachVariant) {
  // The code endpoints fail on the way: an HTTP error, not an answer.
  auto broken = [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  };
  service_->on("POST", kEmailPath, broken);
  service_->on("POST", kSmsPath, broken);
  struct Case {
    bool email;
    CodeButtonVariant variant;
    // Both variants let the captcha report "验证失败". The login buttons add a toast of their own for
    // the request, and the binding buttons leave it at the captcha's.
    bool toastsFailure;
  } cases[] = {{true, CodeButtonVariant::login, true},
               {false, CodeButtonVariant::login, true},
               {true, CodeButtonVariant::binding, false},
               {false, CodeButtonVariant::binding, false}};
  for (const auto& c : cases) {
    overlay_->closeAll();
    if (c.email) {
      make<account::EmailCodeButton>(c.variant, kEmail, "");
    } else {
      make<account::PhoneCodeButton>(c.variant, kPhone);
    }
    tap();
    solve();
    // Refused or raised, the captcha counts a failure and shows a new one.
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->failures() == 1; }));
    EXPECT_TRUE(toasted("验证失败"));
    EXPECT_EQ(toasted("获取验证码失败"), c.toastsFailure) << c.email;
    EXPECT_FALSE(overlay_->loadingShown());
    // A failure leaves the dialog open, so it is popped before the button that opened it is
    // removed and deleted.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    page_->remove(*button_);
    delete button_;
    button_ = nullptr;
  }
}

TEST_F(CodeButtonsTest, RefusedAnswerShowsTheMessageAndCountsAsFailure) {
  auto* b = make<account::EmailCodeButton>(CodeButtonVariant::login, kEmail, "email_register");
  captcha_->scriptCodes({{-5, "邮箱已注册"}});
  tap();
  solve();
  ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->failures() == 1; }));
  EXPECT_TRUE(toasted("邮箱已注册"));
  EXPECT_EQ(b->countdown(), 0);
  // The next answer passes.
  solve();
  ASSERT_TRUE(waitFor([&] { return b->countdown() == 60; }));
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(CodeButtonsTest, SmsNoticeClosesTheCaptchaAndLeavesTheButtonReady) {
  auto* b = make<account::PhoneCodeButton>(CodeButtonVariant::login, kPhone);
  // Code 2 lies between success and refusal: the message is shown and the captcha closes without
  // counting a failure, yet no countdown starts, so the user can tap again at once.
  captcha_->scriptCodes({{2, "今日验证码次数已用完"}});
  tap();
  solve();
  ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
  EXPECT_TRUE(toasted("今日验证码次数已用完"));
  EXPECT_FALSE(toasted("验证失败"));
  EXPECT_EQ(b->countdown(), 0);
  EXPECT_EQ(face(), "获取验证码");
  EXPECT_EQ(standin::sentCodes().count(kPhone), 0u);
}

}  // namespace
