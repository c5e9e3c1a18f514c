// The deactivation dialogs: the checks of the verification form and its two modes, the
// five-second hold of the confirm button on the manual clock, and a refused request.
#include "features/account/views/deactivation_dialogs.h"

#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "features/account/deactivation_api.h"
#include "tests/features/account/bind/bind_env.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPhone = "13800000000";
constexpr const char* kEmail = "ada@example.com";

class DeactivationTest : public bindtest::BindEnv {
 protected:
  void SetUp() override {
    BindEnv::SetUp();
    if (IsSkipped()) return;
    standin::AccountUser user;
    user.userId = "10001";
    user.phone = kPhone;
    user.email = kEmail;
    bind_->setUser(user);
    core::currentUser.set_userid("10001");
    core::currentUser.set_nickname("小明");
    core::currentUser.set_phone(kPhone);
    core::currentUser.set_email(kEmail);
  }

  account::DeactivateAccountDialog* form() {
    return dynamic_cast<account::DeactivateAccountDialog*>(top());
  }
  account::ConfirmDeactivationDialog* confirm() {
    return dynamic_cast<account::ConfirmDeactivationDialog*>(top());
  }
  // Taps "注 销" and reports the toast it gave, or "" when none.
  std::string submit() {
    clearToasts();
    tap("注 销");
    auto t = toasts();
    return t.empty() ? "" : t.back();
  }
};

TEST_F(DeactivationTest, TheFormChecksItsFieldsAndTheBoundAddressInEachMode) {
  core::currentUser.clear_phone();  // a user without a bound phone
  auto first = account::showDeactivateAccountDialog(*page_);
  uitest::settle();
  ASSERT_NE(form(), nullptr);
  EXPECT_EQ(form()->mode(), account::kVerifyByPhone);
  EXPECT_TRUE(shows("发送验证码后在您的短信中查收"));
  EXPECT_EQ(field("请输入短信验证码").get_max_length(), 6);
  EXPECT_EQ(submit(), "请输入手机号");
  type("请输入手机号", kPhone);
  EXPECT_EQ(submit(), "请输入验证码");
  type("请输入短信验证码", "123456");
  EXPECT_EQ(submit(), "手机号与用户绑定手机号不同");

  // The e-mail form asks for its own texts; the phone texts are gone.
  tap("验证邮箱");
  ASSERT_TRUE(waitFor([&] { return form() && form()->mode() == account::kVerifyByEmail; }));
  EXPECT_TRUE(shows("发送验证码后在您的邮箱查收"));
  EXPECT_EQ(field("请输入邮箱验证码").get_max_length(), 0);
  EXPECT_EQ(submit(), "请输入邮箱号");
  // A trailing blank is another address.
  type("请输入邮箱", std::string(kEmail) + " ");
  type("请输入邮箱验证码", "654321");
  EXPECT_EQ(submit(), "邮箱号与用户绑定邮箱号不同");

  // Back to the phone form: empty again; the e-mail texts are dropped on the way.
  tap("验证手机");
  ASSERT_TRUE(waitFor([&] { return form() && form()->mode() == account::kVerifyByPhone; }));
  EXPECT_EQ(field("请输入手机号").get_text(), "");
  EXPECT_EQ(field("请输入短信验证码").get_text(), "");
  tap("验证邮箱");
  ASSERT_TRUE(waitFor([&] { return form() && form()->mode() == account::kVerifyByEmail; }));
  EXPECT_EQ(field("请输入邮箱").get_text(), "");

  form()->setMode("bogus");
  uitest::settle();
  EXPECT_TRUE(shows("出错！,请重启客户端"));
  EXPECT_FALSE(hasButton("注 销"));
  EXPECT_EQ(confirm(), nullptr);
  EXPECT_TRUE(first->isOpen());
}

TEST_F(DeactivationTest, TheConfirmButtonWaitsFiveSecondsEachTimeTheDialogOpens) {
  core::ScopedManualClock clock;
  auto first = account::showDeactivateAccountDialog(*page_);
  uitest::settle();
  type("请输入手机号", kPhone);
  type("请输入短信验证码", "123456");
  tap("注 销");
  ASSERT_NE(confirm(), nullptr);
  EXPECT_TRUE(shows("确认注销 小明 ?"));

  for (int left = 5; left > 0; --left) {
    SCOPED_TRACE(left);
    EXPECT_EQ(confirm()->countdown(), left);
    EXPECT_EQ(confirm()->confirmButton().get_label(), std::to_string(left) + "秒后");
    // Taps while it counts send nothing.
    bindtest::click(confirm()->confirmButton());
    clock.advance(1s);
    uitest::settle();
  }
  EXPECT_EQ(confirm()->countdown(), 0);
  EXPECT_EQ(confirm()->confirmButton().get_label(), "确认注销");
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(account::kCancelUserPath).empty());
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // Closing and opening again starts over at 5.
  tap("关 闭");
  ASSERT_TRUE(waitFor([&] { return form() != nullptr; }));
  tap("注 销");
  ASSERT_NE(confirm(), nullptr);
  EXPECT_EQ(confirm()->countdown(), 5);
  EXPECT_EQ(confirm()->confirmButton().get_label(), "5秒后");
}

TEST_F(DeactivationTest, ARefusedRequestShowsTheServersWordsAndBothDialogsStay) {
  core::ScopedManualClock clock;
  const std::string token = core::sessionToken;
  standin::sentCodes()[kEmail] = "777777";
  auto first = account::showDeactivateAccountDialog(*page_);
  uitest::settle();
  tap("验证邮箱");
  ASSERT_TRUE(waitFor([&] { return form() && form()->mode() == account::kVerifyByEmail; }));
  type("请输入邮箱", kEmail);
  type("请输入邮箱验证码", "000000");
  tap("注 销");
  ASSERT_NE(confirm(), nullptr);
  auto second = ui::openDialogs(*page_).back();
  clock.advance(5s);
  uitest::settle();
  bindtest::click(confirm()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return toasted("验证码错误"); }));
  EXPECT_EQ(bodiesTo(account::kCancelUserPath).at(0).dump(),
            R"({"phone":"","email":"ada@example.com","captcha":"000000"})");
  EXPECT_TRUE(first->isOpen());
  EXPECT_TRUE(second->isOpen());
  EXPECT_EQ(core::sessionToken, token);
  EXPECT_FALSE(bind_->cancelled());

  // The button is not locked: a second press goes out again.
  bindtest::click(confirm()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return service_->requestsTo(account::kCancelUserPath).size() == 2; }));
}

}  // namespace
