#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/nav/nav_state.h"
#include "core/api/session_api.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/login_model.h"
#include "tests/features/account/login/login_env.h"

namespace {

using logintest::LoginTest;
using namespace std::chrono_literals;

// A number that no test registers beforehand, so signing in with it creates the account.
constexpr const char* kNewPhone = "13900000009";

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned: a plain char may be negative from 0x80 on, and shifting it
  // would give an index outside the digits. The byte 0xAF becomes "af".
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// What the openssl command makes of the stored token.
std::string opensslDecrypt(const std::string& stored) {
  // Decrypting with a separate program shows that the stored form is ordinary AES-128-CBC in
  // base64, and not just something the application can read back itself. The pipe needs sh, as the
  // GLib call below starts a program without a shell; -K and -iv take hexadecimal, and -A reads
  // the base64 as one line.
  const std::string cmd =
      "sh -c \"printf '%s' '" + stored + "' | openssl enc -d -aes-128-cbc -base64 -A -K " +
      hex(core::settings().tokenKey) + " -iv " + hex(core::settings().tokenIv) + "\"";
  gchar* out = nullptr;
  gint status = 0;
  EXPECT_TRUE(g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr));
  EXPECT_EQ(status, 0);
  // out stays null if the command could not be started. The expectations above have then failed
  // already, and g_free accepts null.
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

// The realtime login frames the stand-in received.
std::vector<nlohmann::json> loginFrames(const standin::StandinService& service) {
  std::vector<nlohmann::json> frames;
  for (const auto& text : service.webSocketTexts()) {
    // With exceptions switched off, text that is not JSON comes back as a discarded value, which
    // the next line leaves out along with frames of other commands.
    auto frame = nlohmann::json::parse(text, nullptr, false);
    if (!frame.is_discarded() && frame.value("cmd", "") == "login") frames.push_back(frame);
  }
  return frames;
}

class LoginPageTest : public LoginTest {
 protected:
  void fillPhoneForm(const std::string& phone, const std::string& code) {
    type("请输入手机号", phone);
    type("请输入短信验证码", code);
    // Ticking is a toggle, so this helper must be called once per form, with the box still empty.
    tickAgreement();
  }
};

TEST_F(LoginPageTest, PhoneSignInRegistersStoresTheTokenAndLogsTheLinkIn) {
  ASSERT_NE(page(), nullptr);
  standin::sentCodes()[kNewPhone] = "246810";
  fillPhoneForm(kNewPhone, "246810");
  click("登 录");

  // Waits for the login frame on the socket rather than for the HTTP answer, because the checks
  // below concern the link as well as the session.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !loginFrames(*service_).empty(); }));
  ASSERT_EQ(accounts_->issuedTokens().size(), 1u);
  const std::string token = accounts_->issuedTokens()[0];
  EXPECT_EQ(core::sessionToken, token);
  // The number had no account: its first sign-in made one.
  EXPECT_TRUE(accounts_->userByPhone(kNewPhone).has_value());

  auto stored = core::preferencesStore()->getString("secureToken");
  ASSERT_TRUE(stored.has_value());
  // The preference must hold something other than the token itself, and the openssl command must
  // turn it back into exactly that token.
  EXPECT_NE(*stored, token);
  EXPECT_EQ(opensslDecrypt(*stored), token);

  const auto frame = loginFrames(*service_)[0];
  EXPECT_EQ(frame["data"]["token"], token);
  EXPECT_EQ(frame["data"]["userId"], accounts_->userByPhone(kNewPhone)->userId);
  // The home shell replaced the page; nothing was pushed over it.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return page() == nullptr; }));
  EXPECT_EQ(app::navigator()->depth(), 0u);

  // What went out: the form's values, the device id and the platform, and no code in logs.
  auto sent = service_->requestsTo("v1/user/verification-login");
  ASSERT_EQ(sent.size(), 1u);
  // Comparing the raw text fixes the names, the order and the absence of further fields all at
  // once.
  EXPECT_EQ(sent[0].body,
            R"({"mobile":"13900000009","captcha":"246810","deviceId":"dev-1","platform":"linux"})");
}

// Both clicks of a double click are handled before the first answer can arrive.
TEST_F(LoginPageTest, DoubleClickOnSignInEndsWithOneSessionAndOneConnectedLink) {
  standin::sentCodes()[kNewPhone] = "1111";
  fillPhoneForm(kNewPhone, "1111");
  // The generation goes up by one with each sign-in, so comparing it before and after reveals a
  // second one even if the token looks right.
  const auto generation = core::sessionGeneration;
  doubleClick(button("登 录"));

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !loginFrames(*service_).empty(); }));
  // Runs whatever is still queued, so that a second request or link would have shown up before the
  // counts are read.
  testsupport::drainLoop();
  EXPECT_EQ(core::sessionGeneration, generation + 1);
  EXPECT_EQ(service_->requestsTo("v1/user/verification-login").size(), 1u);
  EXPECT_EQ(service_->openWebSockets(), 1);
  EXPECT_EQ(loginFrames(*service_).size(), 1u);
  EXPECT_EQ(loginFrames(*service_)[0]["data"]["token"], core::sessionToken);
}

// The answer is handled one turn before the home shell replaces the page: a submit in
// between (a click on the button still shown) sends nothing and signs in no second time.
TEST_F(LoginPageTest, SubmitsAfterASuccessfulSignInSendNothing) {
  // The e-mail round needs an existing account, while the phone round creates one from the code
  // alone.
  standin::AccountUser user;
  user.email = "a@b.c";
  user.password = "pw";
  accounts_->addUser(user);
  struct Case {
    bool byPhone;
    const char* path;
  } cases[] = {{true, "v1/user/verification-login"}, {false, "v1/user/email-login"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    standin::sentCodes()[kNewPhone] = "1111";
    int signedIn = 0;
    // With a signedIn hook that merely counts, no home shell takes over and the model lives on
    // after its success. That holds open the short moment in which a further submit is possible.
    account::LoginModel model(app::appContainer(), account::LoginModel::Hooks{
                                                       .toast = [](const std::string&) {},
                                                       .modeChanged = [] {},
                                                       .busyChanged = [](bool) {},
                                                       .banned = [](const account::BanNotice&) {},
                                                       .signedIn = [&] { ++signedIn; },
                                                   });
    model.fields().phone = kNewPhone;
    model.fields().smsCode = "1111";
    model.fields().email = "a@b.c";
    model.fields().loginPassword = "pw";
    model.fields().agreed = true;
    // Starts the submission and returns a handle, so the test can run the loop until it is done,
    // including when it ends early without a request.
    auto submit = [&] {
      return core::launch(c.byPhone ? model.submitPhoneLogin() : model.submitEmailLogin());
    };
    // Both counts are taken anew in each round, since the second starts with the session the first
    // one left behind.
    const auto sentBefore = service_->requestsTo(c.path).size();
    const auto generation = core::sessionGeneration;
    auto first = submit();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done(); }));
    ASSERT_EQ(signedIn, 1);
    auto again = submit();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return again.done(); }));
    testsupport::drainLoop();
    EXPECT_EQ(service_->requestsTo(c.path).size(), sentBefore + 1);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(core::sessionGeneration, generation + 1);
    // Neither the completed submission nor the ignored one may leave the model marked as busy.
    EXPECT_FALSE(model.busy());
  }
}

// Two sign-ins in flight at once (two pages, as after a quick sign-out): the first answer
// signs in, the later one is ignored though its request went out.
TEST_F(LoginPageTest, AnswersAfterACompletedSignInAreIgnored) {
  standin::AccountUser user;
  user.email = "a@b.c";
  user.password = "pw";
  accounts_->addUser(user);
  // The delay keeps both requests open together, so the second is sent before the first answer can
  // change the session.
  accounts_->setDelay("v1/user/email-login", 100ms);
  int signedIn = 0;
  std::vector<std::string> shown;
  // Each model has its own state, so a guard against repeated submits inside one model does not
  // hold the other back. Both requests must go out.
  auto makeModel = [&] {
    auto model = std::make_unique<account::LoginModel>(
        app::appContainer(), account::LoginModel::Hooks{
                                 .toast = [&](const std::string& t) { shown.push_back(t); },
                                 .modeChanged = [] {},
                                 .busyChanged = [](bool) {},
                                 .banned = [](const account::BanNotice&) {},
                                 .signedIn = [&] { ++signedIn; },
                             });
    model->fields().email = "a@b.c";
    model->fields().loginPassword = "pw";
    model->fields().agreed = true;
    return model;
  };
  auto first = makeModel();
  auto second = makeModel();
  auto a = core::launch(first->submitEmailLogin());
  auto b = core::launch(second->submitEmailLogin());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return a.done() && b.done(); }));
  EXPECT_EQ(service_->requestsTo("v1/user/email-login").size(), 2u);
  // The service accepted both sign-ins and issued two tokens. One may reach the session; the later
  // answer must change neither the token nor the generation.
  ASSERT_EQ(accounts_->issuedTokens().size(), 2u);
  EXPECT_EQ(signedIn, 1);
  EXPECT_EQ(core::sessionGeneration, 1);
  // Whichever answer arrived first was applied; the two requests may be answered in
  // either order.
  EXPECT_THAT(accounts_->issuedTokens(), ::testing::Contains(core::sessionToken));
  EXPECT_FALSE(core::sessionToken.empty());
  // The ignored answer is not an error for the user, so it must not raise a toast either.
  EXPECT_TRUE(shown.empty());
}

TEST_F(LoginPageTest, EmptyFieldsAndTheUntickedAgreementSendNothing) {
  click("登 录");
  // The checks run in a fixed order and stop at the first gap: number, code, then agreement.
  // Filling one field at a time brings out the next message.
  EXPECT_TRUE(toastShown("请填写手机号"));
  type("请输入手机号", "13800000001");
  click("登 录");
  EXPECT_TRUE(toastShown("请填写验证码"));
  type("请输入短信验证码", "12");
  click("登 录");
  EXPECT_TRUE(toastShown("服务协议和隐私政策未勾选"));
  // Ticking twice leaves it unticked.
  tickAgreement();
  tickAgreement();
  // The same text is already on screen from before; without clearing it the next expectation would
  // pass even if the click did nothing.
  clearToasts();
  click("登 录");
  EXPECT_TRUE(toastShown("服务协议和隐私政策未勾选"));

  click("邮箱登录");
  clearToasts();
  click("登 录");
  // The agreement is still unticked here, yet the address and then the password are asked for
  // first.
  EXPECT_TRUE(toastShown("请填写邮箱"));
  type("请输入邮箱", "a@b.c");
  click("登 录");
  EXPECT_TRUE(toastShown("请填写密码"));

  click("忘记密码");
  click("提 交");
  // The address typed in the sign-in form was carried over, so the first thing missing on the
  // reset form is the code.
  EXPECT_TRUE(toastShown("请填写验证码"));
  type("请输入邮箱验证码", "9");
  click("提 交");
  EXPECT_TRUE(toastShown("请填写密码"));
  testsupport::drainLoop();
  // The application may send requests of its own, so only paths that begin with "v1/user/" count;
  // rfind with position 0 tests for exactly that beginning.
  EXPECT_TRUE(service_->requests().empty() ||
              std::none_of(service_->requests().begin(), service_->requests().end(),
                           [](const standin::RecordedRequest& r) {
                             return r.path.rfind("v1/user/", 0) == 0;
                           }));
}

// Enter in a form's last field submits it as its button does; in an earlier field it does
// not. A submit with the form half filled shows what is missing.
TEST_F(LoginPageTest, EnterInTheLastFieldSubmitsTheForm) {
  struct Case {
    const char* link;  // from the phone form; null: stay
    const char* first;
    const char* last;
    const char* toast;
  } cases[] = {
      {nullptr, "请输入手机号", "请输入短信验证码", "请填写手机号"},
      {"邮箱登录", "请输入邮箱", "请输入密码", "请填写邮箱"},
      {"忘记密码", "请输入邮箱", "请输入新密码", "请填写邮箱"},
  };
  // The rows share one page and build on each other: the link of the third row is clicked on the
  // e-mail form that the second one opened, so their order matters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    if (c.link) click(c.link);
    clearToasts();
    field(c.first).grab_focus();
    uitest::pressKey(*window_, GDK_KEY_Return);
    uitest::settle();
    EXPECT_TRUE(toasts().empty()) << "not from the first field";
    // Filling the last field alone leaves the first one empty, so the toast that names the first
    // field proves that Enter ran the form's checks.
    type(c.last, "1");
    uitest::pressKey(*window_, GDK_KEY_Return);
    uitest::settle();
    EXPECT_TRUE(toastShown(c.toast));
  }
}

struct AnswerCase {
  const char* mode;  // which form
  int code;
  const char* msg;
  const char* toast;
};

TEST_F(LoginPageTest, AnswerCodesShowTheirTextsOrTheServersMessage) {
  // A message of "x" marks the rows where a fixed text must win over the server's. The same code
  // differs by form: -1 means a wrong code for the phone, a wrong password for the e-mail sign-in,
  // and on the reset form nothing of its own, so the server's text is shown. Codes such as 42, 5
  // and 9 pass the server's text through.
  const std::vector<AnswerCase> cases = {
      {account::kPhoneLogin, -1, "x", "验证码错误，请输入正确的验证码"},
      {account::kPhoneLogin, -3, "x", "验证码过期，请重新获取验证码"},
      {account::kPhoneLogin, 42, "服务繁忙", "服务繁忙"},
      {account::kEmailLogin, -1, "x", "密码错误"},
      {account::kEmailLogin, -3, "请求过于频繁", "请求过于频繁"},
      {account::kForgetPassword, -1, "验证码不对哦", "验证码不对哦"},
      {account::kForgetPassword, 5, "邮箱不存在", "邮箱不存在"},
      {account::kEmailRegister, -1, "x", "验证码错误，请输入正确的验证码"},
      {account::kEmailRegister, -3, "x", "验证码过期，请重新获取验证码"},
      {account::kEmailRegister, -5, "x", "此邮箱已注册"},
      {account::kEmailRegister, 9, "注册已关闭", "注册已关闭"},
  };
  const std::map<std::string, std::string> paths = {
      {account::kPhoneLogin, "v1/user/verification-login"},
      {account::kEmailLogin, "v1/user/email-login"},
      {account::kForgetPassword, "v1/user/forget-password"},
      {account::kEmailRegister, "v1/user/email-register"}};
  auto* login = page();
  ASSERT_NE(login, nullptr);
  for (const auto& c : cases) {
    accounts_->script(paths.at(c.mode), c.code, c.msg);
    // Selects the form first; the assignment below then replaces the whole state, mode included,
    // without touching the entries on screen.
    login->switchLoginMode(c.mode);
    auto& state = login->model().fields();
    state = account::LoginState{.mode = c.mode,
                                .phone = "13800000001",
                                .smsCode = "1",
                                .email = "a@b.c",
                                .loginPassword = "p",
                                .resetCode = "2",
                                .newPassword = "n",
                                .registerCode = "3",
                                .registerPassword = "r",
                                .agreed = true};
    login->switchLoginMode(c.mode);  // rebuilt with the values
    // Neighbouring rows can expect similar texts, so each one starts without toasts.
    clearToasts();
    const std::string mode = c.mode;
    click(mode == account::kForgetPassword  ? "提 交"
          : mode == account::kEmailRegister ? "注 册"
                                            : "登 录");
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return toastShown(c.toast); }))
        << c.mode << " " << c.code;
    // The pointer must be the same as at the start: a refusal neither replaces the page nor
    // changes its form.
    EXPECT_EQ(page(), login);
    EXPECT_EQ(login->model().state().mode, c.mode) << "the form stays";
  }
  EXPECT_TRUE(core::sessionToken.empty());
}

TEST_F(LoginPageTest, FailedRequestsAndTokenlessSuccessShowTheFixedTexts) {
  auto* login = page();
  login->model().fields() = account::LoginState{.phone = "13800000001",
                                                .smsCode = "1",
                                                .email = "a@b.c",
                                                .loginPassword = "p",
                                                .resetCode = "2",
                                                .newPassword = "n",
                                                .registerCode = "3",
                                                .registerPassword = "r",
                                                .agreed = true};
  login->switchLoginMode(account::kPhoneLogin);
  // The answer says success but carries a user id without a token. That must count as a failed
  // sign-in: no session starts, and the generation stays at 0.
  accounts_->script("v1/user/verification-login", 1, "success", {{"userId", "9"}});
  click("登 录");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return toastShown("登录失败，请重试"); }));
  EXPECT_TRUE(core::sessionToken.empty());
  EXPECT_EQ(core::sessionGeneration, 0);

  auto broken = [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  };
  for (const auto& [path, mode, label, text] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"v1/user/verification-login", account::kPhoneLogin, "登 录", "登录失败，请重试"},
           {"v1/user/forget-password", account::kForgetPassword, "提 交", "提交失败，请重试"},
           {"v1/user/email-register", account::kEmailRegister, "注 册", "注册失败，请重试"}}) {
    service_->on("POST", path, broken);
    login->switchLoginMode(mode);
    // Needed above all for the first row, which expects the same text that the tokenless answer
    // has just put on screen.
    clearToasts();
    click(label);
    // The lambda takes a copy named t because C++17 does not allow a structured binding such as
    // text to be captured directly.
    EXPECT_TRUE(testsupport::runLoopUntil([&, t = text] { return toastShown(t); })) << path;
    // The page keeps its state and takes the next submission.
    EXPECT_FALSE(login->model().busy());
  }
}

TEST_F(LoginPageTest, ModeLinksKeepTheAddressAndANewUserRegistersAndSignsIn) {
  click("邮箱登录");
  type("请输入邮箱", "new@larkbay.test");
  click("忘记密码");
  // Changing the form rebuilds its fields from the state, and the address is shared by the e-mail
  // forms, so it survives the switch.
  EXPECT_EQ(field("请输入邮箱").get_text(), "new@larkbay.test");
  // The button for e-mail codes exists on the reset form and is null again on the sign-in form,
  // which has no code to ask for.
  ASSERT_NE(page()->emailCodeButton(), nullptr);
  click("返回登录");
  EXPECT_EQ(page()->model().state().mode, account::kEmailLogin);
  EXPECT_EQ(page()->emailCodeButton(), nullptr);

  // Registration is reached from the e-mail sign-in form.
  click("邮箱注册");
  EXPECT_EQ(page()->model().state().mode, account::kEmailRegister);
  EXPECT_NE(uitest::findLabel(*root_, "欢迎注册"), nullptr);
  standin::sentCodes()["new@larkbay.test"] = "5555";
  type("请输入邮箱验证码", "5555");
  type("请输入密码", "s3cret");
  // An invisible entry shows placeholder characters in place of what is typed.
  EXPECT_FALSE(field("请输入密码").get_visibility());
  click("注 册");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toastShown("邮箱注册成功"); }));
  EXPECT_EQ(page()->model().state().mode, account::kEmailLogin);

  // Registration returns to the sign-in form with the address kept, so the password is all that
  // has to be typed. The agreement is ticked only now: registering went through without it.
  type("请输入密码", "s3cret");
  tickAgreement();
  click("登 录");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !loginFrames(*service_).empty(); }));
  // at(0) throws if no token was issued. Being the first one, it also shows that registering alone
  // did not sign the user in.
  EXPECT_EQ(core::sessionToken, accounts_->issuedTokens().at(0));
  const auto sent = service_->requestsTo("v1/user/email-register");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"email":"new@larkbay.test","captcha":"5555","password":"s3cret"})");
}

TEST_F(LoginPageTest, PasswordResetLeadsBackToEmailSignIn) {
  standin::AccountUser user;
  user.email = "old@larkbay.test";
  user.password = "old";
  accounts_->addUser(user);
  standin::sentCodes()["old@larkbay.test"] = "8080";
  click("邮箱登录");
  type("请输入邮箱", "old@larkbay.test");
  click("忘记密码");
  type("请输入邮箱验证码", "8080");
  type("请输入新密码", "fresh");
  click("提 交");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toastShown("密码修改成功"); }));
  EXPECT_EQ(page()->model().state().mode, account::kEmailLogin);
  EXPECT_EQ(accounts_->userByEmail("old@larkbay.test")->password, "fresh");
}

TEST_F(LoginPageTest, SigningOutReturnsToTheSignInPage) {
  standin::sentCodes()[kNewPhone] = "77";
  fillPhoneForm(kNewPhone, "77");
  click("登 录");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !loginFrames(*service_).empty(); }));
  // What the dashboard's "退出登录" runs.
  core::dashboardSignOut().detach();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() != nullptr; }));
  EXPECT_TRUE(core::sessionToken.empty());
  EXPECT_EQ(service_->requestsTo("v1/user/logout").size(), 1u);
  EXPECT_EQ(page()->model().state().mode, account::kPhoneLogin);
  // The returning page starts on the phone form with an empty number, so nothing the previous user
  // typed is left in it.
  EXPECT_TRUE(page()->model().state().phone.empty());
}

}  // namespace
