// A successful deactivation in the whole root view: both dialogs close, the session ends
// without a logout request, and the gate shows the sign-in page again.
#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "features/account/deactivation_api.h"
#include "features/account/views/deactivation_dialogs.h"
#include "tests/features/account/bind/bind_env.h"
#include "tests/features/account/login/login_env.h"
#include "tests/support/standin_profile_bind.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPhone = "13900000007";

class DeactivationSignOutTest : public logintest::LoginTest {
 protected:
  Gtk::Widget* top() {
    auto open = ui::openDialogs(*root_);
    return open.empty() ? nullptr : open.back()->content();
  }
  void typeInto(const std::string& hint, const std::string& text) {
    Gtk::Entry* e = top() ? bindtest::entryIn(*top(), hint) : nullptr;
    ASSERT_NE(e, nullptr) << hint;
    e->grab_focus();
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      bindtest::typeCharacter(*window_, g_utf8_get_char(p));
    }
    uitest::settle();
  }
  void tapInTop(const std::string& label) {
    Gtk::Button* b = top() ? bindtest::buttonIn(*top(), label) : nullptr;
    ASSERT_NE(b, nullptr) << label;
    bindtest::click(*b);
  }
};

TEST_F(DeactivationSignOutTest, SuccessClosesBothDialogsAndTheGateShowsSignIn) {
  standin::sentCodes()[kPhone] = "2468";
  type("请输入手机号", kPhone);
  type("请输入短信验证码", "2468");
  tickAgreement();
  click("登 录");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() == nullptr; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return core::currentUser.phone() == kPhone; }));

  standin::ProfileBindStandin bind(*service_, accounts_.get());
  bind.setUser(*accounts_->userByPhone(kPhone));
  core::ScopedManualClock clock;
  auto first = account::showDeactivateAccountDialog(*root_);
  uitest::settle();
  standin::sentCodes()[kPhone] = "864200";
  typeInto("请输入手机号", kPhone);
  typeInto("请输入短信验证码", "864200");
  tapInTop("注 销");
  auto open = ui::openDialogs(*root_);
  ASSERT_EQ(open.size(), 2u);
  auto second = open.back();
  clock.advance(5s);
  uitest::settle();
  tapInTop("确认注销");

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() != nullptr; }));
  EXPECT_TRUE(toastShown("注销成功"));
  EXPECT_TRUE(bind.cancelled());
  EXPECT_EQ(service_->requestsTo(account::kCancelUserPath).at(0).body,
            R"({"phone":"13900000007","email":"","captcha":"864200"})");
  EXPECT_TRUE(core::sessionToken.empty());
  EXPECT_TRUE(core::currentUser.userid().empty());
  EXPECT_FALSE(first->isOpen());
  EXPECT_FALSE(second->isOpen());
  EXPECT_TRUE(service_->requestsTo("v1/user/logout").empty());
}

}  // namespace
