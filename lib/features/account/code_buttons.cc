/*
 * Puts the image captcha in front of a request for a verification code and limits how often it can
 * be made. A click runs readyForCaptcha and opens the captcha dialog with verifyEmail or
 * verifyPhone as its check; that coroutine posts the request, decodes the answer and tells the
 * dialog by its bool whether to close. Success starts a countdown that blocks further clicks until
 * it reaches 0. Button and coroutine share a State through shared_ptr, because a request can
 * outlast its button; the destructor calls dispose, after which the state no longer touches a
 * widget.
 */
#include "features/account/code_buttons.h"

#include <glib.h>
#include <gtkmm/label.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/async/clock.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/account/captcha_dialog.h"
#include "ui/common/kit_css.h"

namespace account {

namespace {

constexpr int kSent = 1;
constexpr int kSmsNotice = 2;  // the service answered with a notice instead of sending
constexpr auto kTick = std::chrono::seconds(1);
constexpr std::size_t kPhoneLength = 11;
constexpr const char* kReadyText = "获取验证码";
constexpr const char* kRequestFailed = "获取验证码失败";

std::string codeButtonCss(const ui::AppPalette&) {
  std::string css;
  css +=
      "button.code-button { border: none; box-shadow: none; background: none;"
      " padding: 0 6px; min-height: 0; }\n";
  css += "button.code-button label { font-size: 13px; font-weight: normal; }\n";
  css += "button.code-button.ready label { color: @primary; }\n";
  css += "button.code-button.waiting label { color: @textHint; }\n";
  return css;
}

// Sets the captcha fields after those already in `body`, since ordered_json keeps insertion order;
// a field of the same name is overwritten in place.
nlohmann::ordered_json withAnswer(nlohmann::ordered_json body, const CaptchaAnswer& answer) {
  const nlohmann::ordered_json fields = captchaAnswerFields(answer);
  for (const auto& [key, value] : fields.items()) body[key] = value;
  return body;
}

// Folds failures derived from std::exception into CodeRequestError, so callers have one type to
// catch. The co_await sits inside the try because errors of the running request surface there.
core::Task<std::string> postCodeRequest(std::string path, nlohmann::ordered_json body) {
  try {
    auto request = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
    co_return co_await std::move(request);
  } catch (const std::exception& e) {
    throw CodeRequestError(std::string("code request failed: ") + e.what());
  }
}

struct Answer {
  int code = 0;
  std::string msg;
};

// Throws when the text is not a JSON object.
Answer decodeAnswer(const std::string& text) {
  const auto doc = core::parseJson(text);
  if (!doc.is_object()) throw std::runtime_error("the code answer is not a JSON object");
  // A missing or non-numeric code stays 0, which matches neither kSent nor kSmsNotice and so
  // counts as a refusal.
  Answer out;
  if (auto it = doc.find("code"); it != doc.end() && it->is_number()) {
    out.code = static_cast<int>(it->get<double>());
  }
  if (auto it = doc.find("msg"); it != doc.end() && it->is_string()) {
    out.msg = it->get<std::string>();
  }
  return out;
}

void toastMessage(const std::string& msg) {
  if (!msg.empty()) app::showToast(msg);
}

}  // namespace

// The part of a button that its captcha's onVerify may still use after the button is gone.
struct CodeButtonCore {
  CodeButtonVariant variant;
  std::string address;
  Gtk::Button* button = nullptr;  // null once disposed
  Gtk::Label* face = nullptr;
  int countdown = 0;
  core::TimerHandle timer;

  void showFace() {
    if (!button) return;
    auto style = button->get_style_context();
    if (countdown < 1) {
      face->set_text(kReadyText);
      style->remove_class("waiting");
      style->add_class("ready");
    } else {
      face->set_text(std::to_string(countdown) + "秒后重新获取");
      style->remove_class("ready");
      style->add_class("waiting");
    }
  }

  void startCountdown() {
    // A late answer may come after dispose; without this return a timer would run for a button
    // that is gone.
    if (!button) return;
    // Drops a running chain first, or two chains could both count down.
    timer.cancel();
    countdown = kCodeCountdownSeconds;
    showFace();
    scheduleTick();
  }

  // Each tick arms the next: 60 shows at once, 59 after one second, and the 60th tick reaches 0,
  // shows the ready face and stops. The callback holds a plain `this`, so the timer must be
  // cancelled before the state is freed; dispose does that.
  void scheduleTick() {
    timer = core::clock().schedule(kTick, [this] {
      countdown -= 1;
      showFace();
      if (countdown > 0) scheduleTick();
    });
  }

  void reset() {
    timer.cancel();
    countdown = 0;
    showFace();
  }

  void attach(Gtk::Button& b) {
    ui::ensureKitCss("account-code-button", codeButtonCss);
    button = &b;
    // The button owns the managed label, so dispose just forgets the pointer.
    face = Gtk::make_managed<Gtk::Label>();
    b.add(*face);
    b.set_relief(Gtk::RELIEF_NONE);
    b.set_can_focus(false);
    b.get_style_context()->add_class("code-button");
    face->show();
    showFace();
  }

  void dispose() {
    timer.cancel();
    button = nullptr;
    face = nullptr;
  }
};

struct EmailCodeButton::State : CodeButtonCore {
  std::string typ;
};

struct PhoneCodeButton::State : CodeButtonCore {};

namespace {

// The checks of a tap, in their order: the format (also during a countdown), the countdown,
// and in the deactivation dialog the user's own bound address.
bool readyForCaptcha(const CodeButtonCore& state, bool wellFormed, const char* formatToast,
                     const std::string& boundAddress, const char* notBoundToast) {
  if (!wellFormed) {
    app::showToast(formatToast);
    return false;
  }
  // Refused without a toast: the face already shows the seconds left.
  if (state.countdown > 0) return false;
  if (state.variant == CodeButtonVariant::deactivation && state.address != boundAddress) {
    app::showToast(notBoundToast);
    return false;
  }
  return true;
}

// Takes the state by value so that it lives across the co_await. The catch swallows the exception
// and leaves `reply` empty, so closeLoading is reached after success and failure alike.
core::Task<bool> verifyEmail(std::shared_ptr<EmailCodeButton::State> state, CaptchaAnswer answer) {
  app::showLoading();
  std::optional<Answer> reply;
  try {
    auto request = requestEmailCode(state->address, state->typ, std::move(answer));
    const std::string text = co_await std::move(request);
    reply = decodeAnswer(text);
  } catch (...) {
  }
  app::closeLoading();
  if (!reply) {
    // The dialogs report nothing of their own here; the captcha counts it as refused.
    if (state->variant == CodeButtonVariant::login) app::showToast(kRequestFailed);
    co_return false;
  }
  if (reply->code == kSent) {
    app::showToast("已发送");
    state->startCountdown();
    co_return true;
  }
  toastMessage(reply->msg);
  co_return false;
}

// Unlike verifyEmail it shows no loading overlay, and outside the login variant it rethrows a
// failure, which the dialog counts like a false. A notice (code 2) returns true without a
// countdown, so the captcha closes and the button can be clicked again at once.
core::Task<bool> verifyPhone(std::shared_ptr<PhoneCodeButton::State> state, CaptchaAnswer answer) {
  std::optional<Answer> reply;
  std::exception_ptr error;
  try {
    auto request = requestSmsCode(state->address, std::move(answer));
    const std::string text = co_await std::move(request);
    reply = decodeAnswer(text);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (state->variant != CodeButtonVariant::login) std::rethrow_exception(error);
    app::showToast(kRequestFailed);
    co_return false;
  }
  if (reply->code == kSent) {
    app::showToast("已发送");
    state->startCountdown();
    co_return true;
  }
  toastMessage(reply->msg);
  // A notice closes the captcha: the answer was fine, there is just no code this time.
  co_return reply->code == kSmsNotice;
}

}  // namespace

core::Task<std::string> requestEmailCode(std::string email, std::string typ, CaptchaAnswer answer) {
  nlohmann::ordered_json body;
  body["email"] = email;
  body["typ"] = typ;
  body = withAnswer(std::move(body), answer);
  std::string path = kEmailCodePath;
  co_return co_await postCodeRequest(std::move(path), std::move(body));
}

core::Task<std::string> requestSmsCode(std::string mobile, CaptchaAnswer answer) {
  nlohmann::ordered_json body;
  body["mobile"] = mobile;
  body["platform"] = core::platformName;
  body = withAnswer(std::move(body), answer);
  std::string path = kSmsCodePath;
  co_return co_await postCodeRequest(std::move(path), std::move(body));
}

EmailCodeButton::EmailCodeButton(CodeButtonVariant variant, std::string email, std::string typ)
    : state_(std::make_shared<State>()) {
  state_->variant = variant;
  state_->address = std::move(email);
  state_->typ = std::move(typ);
  state_->attach(*this);
}

// Dropping state_ is not enough: an open captcha or a pending request may hold another reference.
EmailCodeButton::~EmailCodeButton() { state_->dispose(); }
void EmailCodeButton::setEmail(std::string email) { state_->address = std::move(email); }
void EmailCodeButton::setTyp(std::string typ) { state_->typ = std::move(typ); }
void EmailCodeButton::reset() { state_->reset(); }
int EmailCodeButton::countdown() const { return state_->countdown; }

void EmailCodeButton::on_clicked() {
  if (!readyForCaptcha(*state_, isValidEmail(state_->address), "邮箱格式不正确",
                       core::currentUser.email(), "请输入正确的邮箱信息")) {
    return;
  }
  // The lambda holds the state, not `this`, so it stays valid if the button goes before the
  // dialog. The dialog's result is unused because verifyEmail itself handles the toasts and the
  // countdown.
  auto state = state_;
  auto verify = [state](CaptchaAnswer answer) { return verifyEmail(state, std::move(answer)); };
  (void)showCaptchaDialog(*this, std::move(verify));
}

PhoneCodeButton::PhoneCodeButton(CodeButtonVariant variant, std::string phone)
    : state_(std::make_shared<State>()) {
  state_->variant = variant;
  state_->address = std::move(phone);
  state_->attach(*this);
}

PhoneCodeButton::~PhoneCodeButton() { state_->dispose(); }
void PhoneCodeButton::setPhone(std::string phone) { state_->address = std::move(phone); }
void PhoneCodeButton::reset() { state_->reset(); }
int PhoneCodeButton::countdown() const { return state_->countdown; }

void PhoneCodeButton::on_clicked() {
  if (!readyForCaptcha(*state_, isValidPhone(state_->address), "手机号格式不正确",
                       core::currentUser.phone(), "请输入正确的手机号")) {
    return;
  }
  auto state = state_;
  auto verify = [state](CaptchaAnswer answer) { return verifyPhone(state, std::move(answer)); };
  (void)showCaptchaDialog(*this, std::move(verify));
}

bool isValidEmail(const std::string& email) { return email.find('@') != std::string::npos; }

// The first must be an ASCII 1, while the rest may be any characters: 1 followed by ten three-byte
// full-width digits is 31 bytes but still 11 characters.
bool isValidPhone(const std::string& phone) {
  // Characters, not bytes: a typed full-width digit is one character.
  return !phone.empty() && phone.front() == '1' &&
         static_cast<std::size_t>(g_utf8_strlen(phone.c_str(), -1)) == kPhoneLength;
}

}  // namespace account
