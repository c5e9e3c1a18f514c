// The e-mail and phone binding dialogs against the stand-in: the check and bind steps with
// real codes, what each request carries, the refused and local cases, and which dialogs a
// successful bind closes (alone, or over the settings dialog that opened it).
#include "features/account/views/binding_dialog.h"

#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "features/account/binding_api.h"
#include "features/account/code_buttons.h"
#include "tests/features/account/bind/bind_env.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kOldEmail = "old@example.com";
constexpr const char* kNewEmail = "new@example.com";
constexpr const char* kNewPhone = "13900000001";
constexpr const char* kInfoPath = "v1/user/info";

class BindingDialogTest : public bindtest::BindEnv {
 protected:
  void SetUp() override {
    BindEnv::SetUp();
    if (IsSkipped()) return;
    standin::AccountUser user;
    user.userId = "10001";
    user.nickname = "小明";
    user.email = kOldEmail;
    bind_->setUser(user);
    core::currentUser.set_userid("10001");
    core::currentUser.set_nickname("小明");
    core::currentUser.set_email(kOldEmail);
    // The refreshed record is the stand-in's, and it arrives a little later.
    service_->on("GET", kInfoPath, [this](const standin::RecordedRequest&) {
      proto::User record = core::currentUser;
      record.set_email(bind_->boundEmail());
      record.set_phone(bind_->boundPhone());
      record.set_nickname("服务器记录");
      return standin::Reply{.contentType = "application/x-protobuf",
                            .body = bindtest::userInfoBytes(record),
                            .delay = infoDelay_};
    });
  }

  // How long the refreshed record takes; a check of what comes before it holds it longer.
  std::chrono::milliseconds infoDelay_ = 300ms;

  // A dialog standing for one that is not part of the binding (a chat page's dialog).
  std::shared_ptr<ui::DialogRoute> openPlain(const std::string& text) {
    auto route = ui::pushDialog(*page_,
                                [text](ui::DialogRoute&) -> Gtk::Widget* {
                                  auto* box = Gtk::make_managed<Gtk::Box>();
                                  box->pack_start(*Gtk::make_managed<Gtk::Label>(text));
                                  box->set_size_request(600, 500);
                                  box->show_all();
                                  return box;
                                },
                                {});
    uitest::settle();
    return route;
  }

  account::BindingDialog* dialog() { return dynamic_cast<account::BindingDialog*>(top()); }

  std::string heading() {
    auto* d = dialog();
    if (!d) return "";
    for (const char* h :
         {"对您当前绑定的邮箱进行校验", "发送验证码后在您的邮箱查收",
          "对您当前绑定的手机号进行验证", "如已绑定过手机号请替换您绑定过的手机号"}) {
      if (uitest::findLabel(*d, h)) return h;
    }
    return "";
  }
};

TEST_F(BindingDialogTest, ChangeEmailOverTheSettingsDialogClosesBothAndKeepsWhatLiesBeneath) {
  core::ScopedManualClock clock;
  auto beneath = openPlain("聊天信息");
  auto settings = openPlain("设置");
  auto route = account::showEmailBindingDialog(*page_, account::kBindingModeChange, settings);
  uitest::settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_FALSE(dialog()->bindStep());
  EXPECT_EQ(heading(), "对您当前绑定的邮箱进行校验");

  // The bound address with another letter case is not the bound address.
  type("请输入邮箱", "Old@example.com");
  type("请输入邮箱验证码", "1");
  tap("提 交");
  EXPECT_TRUE(toasted("邮箱非当前用户绑定邮箱"));
  EXPECT_TRUE(service_->requestsTo(account::kChangeEmailCheckPath).empty());

  // Check step: the code goes to the address the field shows.
  type("请输入邮箱", kOldEmail);
  const std::string checkCode = requestCode(dialog()->codeButton(), kOldEmail);
  ASSERT_FALSE(checkCode.empty());
  EXPECT_EQ(bodiesTo(account::kEmailCodePath).back()["typ"], "");
  auto* codeButton = dynamic_cast<account::EmailCodeButton*>(&dialog()->codeButton());
  ASSERT_NE(codeButton, nullptr);
  EXPECT_EQ(codeButton->countdown(), 60);
  type("请输入邮箱验证码", checkCode);
  tap("提 交");
  ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->bindStep(); }));
  EXPECT_EQ(bodiesTo(account::kChangeEmailCheckPath).back().dump(),
            R"({"email":"old@example.com","captcha":")" + checkCode + R"("})");

  // The bind step starts empty with a ready button.
  EXPECT_EQ(heading(), "发送验证码后在您的邮箱查收");
  EXPECT_EQ(field("请输入邮箱").get_text(), "");
  EXPECT_EQ(field("请输入邮箱验证码").get_text(), "");
  EXPECT_EQ(codeButton->countdown(), 0);
  auto* face = dynamic_cast<Gtk::Label*>(codeButton->get_child());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->get_text(), "获取验证码");

  type("请输入邮箱", kNewEmail);
  const std::string bindCode = requestCode(dialog()->codeButton(), kNewEmail);
  ASSERT_FALSE(bindCode.empty());
  type("请输入邮箱验证码", bindCode);
  const std::size_t infoBefore = service_->requestsTo(kInfoPath).size();
  // Long enough that a loaded machine cannot let the record overtake the checks below.
  infoDelay_ = 3s;
  tap("提 交");
  ASSERT_TRUE(waitFor([&] { return toasted("绑定邮箱成功"); }));
  // Only the new address and its code went out.
  EXPECT_EQ(bodiesTo(account::kBindEmailPath).back().dump(),
            R"({"email":"new@example.com","captcha":")" + bindCode + R"("})");
  // The new address is there before the refreshed record.
  EXPECT_EQ(core::currentUser.email(), kNewEmail);
  EXPECT_NE(core::currentUser.nickname(), "服务器记录");

  EXPECT_FALSE(route->isOpen());
  EXPECT_FALSE(settings->isOpen());
  EXPECT_TRUE(beneath->isOpen());
  ASSERT_TRUE(waitFor([&] { return core::currentUser.nickname() == "服务器记录"; }));
  EXPECT_EQ(service_->requestsTo(kInfoPath).size(), infoBefore + 1);
  EXPECT_EQ(core::currentUser.email(), kNewEmail);
  EXPECT_EQ(bind_->boundEmail(), kNewEmail);
}

TEST_F(BindingDialogTest, BindPhoneOpenedAloneClosesOnlyItself) {
  auto beneath = openPlain("聊天信息");
  auto route = account::showPhoneBindingDialog(*page_, account::kBindingModeBind);
  uitest::settle();
  // "bing" opens on the bind step: no comparison with a bound number.
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(dialog()->bindStep());
  EXPECT_EQ(heading(), "如已绑定过手机号请替换您绑定过的手机号");
  EXPECT_EQ(field("请输入短信验证码").get_max_length(), 6);

  type("请输入手机号", kNewPhone);
  const std::string code = requestCode(dialog()->codeButton(), kNewPhone);
  ASSERT_FALSE(code.empty());
  // A wrong code is refused with the server's words; the fields keep their text.
  type("请输入短信验证码", code == "000000" ? "111111" : "000000");
  tap("提 交");
  ASSERT_TRUE(waitFor([&] { return toasted("验证码错误"); }));
  EXPECT_TRUE(route->isOpen());
  EXPECT_EQ(field("请输入手机号").get_text(), kNewPhone);

  type("请输入短信验证码", code);
  tap("提 交");
  ASSERT_TRUE(waitFor([&] { return toasted("绑定手机成功"); }));
  EXPECT_EQ(core::currentUser.phone(), kNewPhone);
  EXPECT_EQ(bodiesTo(account::kBindPhonePath).back().dump(),
            R"({"phone":"13900000001","captcha":")" + code + R"("})");
  EXPECT_FALSE(route->isOpen());
  EXPECT_TRUE(beneath->isOpen());
  EXPECT_TRUE(service_->requestsTo(account::kChangePhoneCheckPath).empty());
}

TEST_F(BindingDialogTest, EmptyFieldsAndAMismatchSendNothing) {
  core::currentUser.set_phone("13800000000");
  struct Case {
    bool email;
    std::string address, code, toast;
  } cases[] = {
      {true, "", "", "请填写邮箱"},
      {true, kOldEmail, "", "请填写验证码"},
      {false, "", "123", "请填写手机号"},
      {false, "13800000000", "", "请填写验证码"},
      {false, "13800000001", "123", "手机号与用户绑定手机号不符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast + " " + c.address);
    auto route = c.email ? account::showEmailBindingDialog(*page_, account::kBindingModeChange)
                         : account::showPhoneBindingDialog(*page_, account::kBindingModeChange);
    uitest::settle();
    type(c.email ? "请输入邮箱" : "请输入手机号", c.address);
    type(c.email ? "请输入邮箱验证码" : "请输入短信验证码", c.code);
    clearToasts();
    tap("提 交");
    EXPECT_TRUE(toasted(c.toast));
    EXPECT_TRUE(route->isOpen());
    route->pop();
    uitest::settle();
  }
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(account::kChangeEmailCheckPath).empty());
  EXPECT_TRUE(service_->requestsTo(account::kChangePhoneCheckPath).empty());
}

TEST_F(BindingDialogTest, ARefusedCheckStaysOnTheCheckStep) {
  bind_->script(account::kChangeEmailCheckPath, 0, "验证码已过期");
  auto settings = openPlain("设置");
  auto route = account::showEmailBindingDialog(*page_, account::kBindingModeChange, settings);
  uitest::settle();
  type("请输入邮箱", kOldEmail);
  type("请输入邮箱验证码", "424242");
  tap("提 交");
  ASSERT_TRUE(waitFor([&] { return toasted("验证码已过期"); }));
  EXPECT_FALSE(dialog()->bindStep());
  EXPECT_EQ(field("请输入邮箱验证码").get_text(), "424242");
  EXPECT_TRUE(route->isOpen());
  EXPECT_TRUE(settings->isOpen());

  // A request that fails without an answer shows nothing; pressing again sends again.
  service_->on("POST", account::kChangeEmailCheckPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 502, .body = ""};
  });
  clearToasts();
  tap("提 交");
  ASSERT_TRUE(
      waitFor([&] { return service_->requestsTo(account::kChangeEmailCheckPath).size() == 2; }));
  testsupport::drainLoop();
  EXPECT_TRUE(toasts().empty());
  EXPECT_FALSE(dialog()->bindStep());
  tap("提 交");
  ASSERT_TRUE(
      waitFor([&] { return service_->requestsTo(account::kChangeEmailCheckPath).size() == 3; }));
  EXPECT_TRUE(route->isOpen());
}

}  // namespace
