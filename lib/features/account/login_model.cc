/*
 * Runs the sign-in page's four submissions. Each checks its fields, marks the model busy, sends
 * one request and turns the answer's code into a toast, a mode change or a hook call. Sign-in does
 * more: it drops answers that belong to an earlier session, and on success stores the token, hands
 * over to the home shell and starts the session's loads. busy_ and signedIn_ together decide
 * whether a new submission is accepted.
 */
#include "features/account/login_model.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/account/answer_code.h"
#include "features/account/api.h"
#include "features/account/sign_in.h"

namespace account {

namespace {

using nlohmann::json;

// A code's meaning depends on the action: -1 is a wrong verification code for phone sign-in and
// registration, a wrong password for e-mail sign-in, and has no text of its own in a password
// reset.
constexpr int kWrongCode = -1;
constexpr int kExpiredCode = -3;
constexpr int kEmailTaken = -5;
constexpr int kBanned = 7200;

constexpr const char* kSignInFailed = "登录失败，请重试";
constexpr const char* kResetFailed = "提交失败，请重试";
constexpr const char* kRegisterFailed = "注册失败，请重试";
constexpr const char* kWrongCodeText = "验证码错误，请输入正确的验证码";
constexpr const char* kExpiredCodeText = "验证码过期，请重新获取验证码";

// The answer's envelope; nothing for text that is not a JSON object with an integer code.
struct LoginEnvelope {
  int code = 0;
  std::string msg;
  json data;
};

std::optional<LoginEnvelope> decodeLoginEnvelope(const std::string& answer) {
  json decoded = core::parseJson(answer);
  if (decoded.is_discarded() || !decoded.is_object()) return std::nullopt;
  auto code = decoded.find("code");
  // A code sent as text, as in {"code":"1"}, counts as no envelope, so callers show their general
  // failure text. A missing msg or data is tolerated and stays empty or null.
  if (code == decoded.end() || !code->is_number_integer()) return std::nullopt;
  LoginEnvelope out;
  out.code = code->get<int>();
  if (auto msg = decoded.find("msg"); msg != decoded.end() && msg->is_string()) {
    out.msg = msg->get<std::string>();
  }
  if (auto data = decoded.find("data"); data != decoded.end()) out.data = *data;
  return out;
}

// A text, or a number written as text (ids are sometimes sent as numbers).
std::string textOf(const json& object, const char* key) {
  // data is null when the answer had none; the ban notice then gets empty texts. A userId of 10023
  // becomes "10023", while a fraction or a boolean gives "".
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "";
}

}  // namespace

LoginModel::LoginModel(core::Container& container, Hooks hooks)
    : container_(container), hooks_(std::move(hooks)) {}

void LoginModel::switchLoginMode(const std::string& mode) {
  // Only the mode changes. Typed fields stay, so an e-mail address entered for a reset or
  // registration is still there in the sign-in form.
  state_.mode = mode;
  if (hooks_.modeChanged) hooks_.modeChanged();
}

void LoginModel::setBusy(bool busy) {
  // Set before the hook runs, so a hook that asks busy() gets the new value.
  busy_ = busy;
  if (hooks_.busyChanged) hooks_.busyChanged(busy);
}

core::Task<void> LoginModel::submitPhoneLogin() { return signIn(true); }
core::Task<void> LoginModel::submitEmailLogin() { return signIn(false); }

core::Task<void> LoginModel::signIn(bool byPhone) {
  // The checks stop at the first problem, so one click gives at most one toast, and nothing is
  // marked busy until all have passed.
  if (!accepting()) co_return;
  if (byPhone) {
    if (state_.phone.empty()) co_return hooks_.toast("请填写手机号");
    if (state_.smsCode.empty()) co_return hooks_.toast("请填写验证码");
  } else {
    if (state_.email.empty()) co_return hooks_.toast("请填写邮箱");
    if (state_.loginPassword.empty()) co_return hooks_.toast("请填写密码");
  }
  if (!state_.agreed) co_return hooks_.toast("服务协议和隐私政策未勾选");

  setBusy(true);
  // Taken before the first wait. If it is 4 here and 5 when the answer arrives, another sign-in or
  // sign-out came between.
  const std::int64_t generation = core::sessionGeneration;
  // Copies, because the fields stay editable through fields() while the device id is being
  // fetched; the request uses what was checked at the click.
  const std::string address = byPhone ? state_.phone : state_.email;
  const std::string secret = byPhone ? state_.smsCode : state_.loginPassword;
  std::string answer;
  bool failed = false;
  try {
    // Inside the try, so failing to get the device id ends in the same toast as a failed request.
    auto asking = core::getDeviceId();
    std::string deviceId = co_await std::move(asking);
    std::string platform = kPlatform;
    if (byPhone) {
      auto request = verificationLogin(address, secret, deviceId, platform);
      answer = co_await std::move(request);
    } else {
      auto request = emailLogin(address, secret, deviceId, platform);
      answer = co_await std::move(request);
    }
  } catch (const std::exception&) {
    failed = true;
  }
  // Comes before the generation check, so that a dropped answer still releases the form.
  setBusy(false);
  // A sign-in (or sign-out) finished while this answer was on its way: the session is no
  // longer the one this request was made for, so its answer is ignored.
  if (generation != core::sessionGeneration) co_return;
  if (failed) co_return hooks_.toast(kSignInFailed);
  handleSignInAnswer(answer, byPhone);
}

// Codes with a fixed meaning return from the switch. The others break out to the last line, which
// shows the server's message or, if that is empty, the general failure text.
void LoginModel::handleSignInAnswer(const std::string& answer, bool byPhone) {
  auto envelope = decodeLoginEnvelope(answer);
  if (!envelope) return hooks_.toast(kSignInFailed);
  switch (envelope->code) {
    case kWrongCode:
      return hooks_.toast(byPhone ? kWrongCodeText : "密码错误");
    case kExpiredCode:
      // An e-mail sign-in has no verification code to expire, so there -3 falls through to the
      // server's message.
      if (byPhone) return hooks_.toast(kExpiredCodeText);
      break;
    case kBanned:
      return hooks_.banned(BanNotice{envelope->msg, textOf(envelope->data, "userId"),
                                     textOf(envelope->data, "banReason")});
    case kSuccess: {
      const json& data = envelope->data;
      auto token = data.is_object() ? data.find("token") : data.end();
      // An empty token would be a signed-out session under a new generation.
      if (!data.is_object() || token == data.end() || !token->is_string() ||
          token->get<std::string>().empty()) {
        return hooks_.toast(kSignInFailed);
      }
      // The page is on its way out: a click that lands before the home shell replaces it
      // must not send a second sign-in.
      signedIn_ = true;
      core::Container& container = container_;
      // Copied to locals along with the container reference, because the hook may destroy this
      // model. Nothing after the hook call may touch a member.
      auto signedIn = hooks_.signedIn;
      // The token is stored before the shell is shown and the loads start, as both belong to the
      // new session.
      storeSignIn(token->get<std::string>(), container);
      // The page (and this model) may be gone after this call.
      if (signedIn) signedIn();
      startSessionLoads(container);
      return;
    }
    default:
      break;
  }
  hooks_.toast(envelope->msg.empty() ? kSignInFailed : envelope->msg);
}

core::Task<void> LoginModel::submitPasswordReset() {
  if (!accepting()) co_return;
  if (state_.email.empty()) co_return hooks_.toast("请填写邮箱");
  if (state_.resetCode.empty()) co_return hooks_.toast("请填写验证码");
  if (state_.newPassword.empty()) co_return hooks_.toast("请填写密码");
  setBusy(true);
  // Stays empty both when the request throws and when the answer does not decode, so one test
  // below covers both.
  std::optional<LoginEnvelope> envelope;
  try {
    auto request = forgetPassword(state_.email, state_.resetCode, state_.newPassword);
    std::string answer = co_await std::move(request);
    envelope = decodeLoginEnvelope(answer);
  } catch (const std::exception&) {
  }
  setBusy(false);
  if (!envelope) co_return hooks_.toast(kResetFailed);
  if (envelope->code == kSuccess) {
    hooks_.toast("密码修改成功");
    // A reset does not sign the user in; it leads back to the e-mail form, where the new password
    // has to be typed.
    switchLoginMode(kEmailLogin);
    co_return;
  }
  // -1 included: the server's own words.
  hooks_.toast(envelope->msg.empty() ? kResetFailed : envelope->msg);
}

core::Task<void> LoginModel::submitEmailRegister() {
  if (!accepting()) co_return;
  if (state_.email.empty()) co_return hooks_.toast("请填写邮箱");
  if (state_.registerCode.empty()) co_return hooks_.toast("请填写验证码");
  if (state_.registerPassword.empty()) co_return hooks_.toast("请填写密码");
  setBusy(true);
  std::optional<LoginEnvelope> envelope;
  try {
    auto request = emailRegister(state_.email, state_.registerCode, state_.registerPassword);
    std::string answer = co_await std::move(request);
    envelope = decodeLoginEnvelope(answer);
  } catch (const std::exception&) {
  }
  // Released before the answer is shown, so the form accepts input again whatever the code says.
  setBusy(false);
  if (!envelope) co_return hooks_.toast(kRegisterFailed);
  switch (envelope->code) {
    case kWrongCode:
      co_return hooks_.toast(kWrongCodeText);
    case kExpiredCode:
      co_return hooks_.toast(kExpiredCodeText);
    case kEmailTaken:
      co_return hooks_.toast("此邮箱已注册");
    case kSuccess:
      hooks_.toast("邮箱注册成功");
      // Registration yields no session either: any token in the answer is ignored and the user
      // signs in by e-mail next.
      switchLoginMode(kEmailLogin);
      co_return;
    default:
      hooks_.toast(envelope->msg.empty() ? kRegisterFailed : envelope->msg);
  }
}

}  // namespace account
