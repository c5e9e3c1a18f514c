/*
 * Builds and drives the two dialogs. The first keeps the typed values in its members and rebuilds
 * its whole form on a mode change, so the members, not the entries, are what submit reads.
 * Submitting checks those values and opens the second dialog with copies of them and a weak handle
 * to the first route. The second counts down through a chain of one-shot timers, sends the request
 * as a task, and on success clears the login state, fires the logout event and closes both routes.
 * Callbacks capture `this`, so the destructors stop whatever is still pending.
 */
#include "features/account/views/deactivation_dialogs.h"

#include <gtkmm/label.h>

#include <chrono>
#include <exception>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "features/account/answer_code.h"
#include "features/account/binding.h"
#include "features/account/code_buttons.h"
#include "features/account/deactivation_api.h"
#include "features/account/views/binding_form.h"

namespace account {

namespace {

// With countdown_ starting at 5, the fifth tick brings it to 0 and unlocks the button, about five
// seconds after the dialog is built.
constexpr auto kCountdownTick = std::chrono::seconds(1);
constexpr int kPhoneCodeLength = 6;
constexpr int kButtonSpacing = 12;
// Used by both dialogs: the first tests the typed code, the second tests the copy it was given
// before it sends anything.
constexpr const char* kDeactivateEmptyCode = "请输入验证码";

// The wording that differs between the two forms. The switch texts point to the opposite form: the
// phone form asks about an unbound phone and links to e-mail, the e-mail form does the reverse.
struct FormTexts {
  const char* where;
  const char* label;
  const char* hint;
  const char* codeHint;
  const char* switchQuestion;
  const char* switchLink;
};

constexpr FormTexts kPhoneForm{"发送验证码后在您的短信中查收",
                               "手机号",
                               "请输入手机号",
                               "请输入短信验证码",
                               "未绑定手机？",
                               "验证邮箱"};
constexpr FormTexts kEmailForm{"发送验证码后在您的邮箱查收", "邮箱",         "请输入邮箱",
                               "请输入邮箱验证码",           "未绑定邮箱？", "验证手机"};

Gtk::Button* makeFormLink(const std::string& text, std::function<void()> onPressed) {
  auto* link = Gtk::make_managed<Gtk::Button>(text);
  link->set_relief(Gtk::RELIEF_NONE);
  link->get_style_context()->add_class("account-form-link");
  link->signal_clicked().connect(std::move(onPressed));
  return link;
}

}  // namespace

DeactivateAccountDialog::DeactivateAccountDialog(ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route) {
  auto* card = makeFormCard();
  form_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  form_->set_size_request(kFormColumnWidth, -1);
  form_->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*form_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  buildDeactivationForm();
  show_all();
}

// The idle callback holds `this`; left connected, it would run on a destroyed dialog if the dialog
// went away between the click and the switch.
DeactivateAccountDialog::~DeactivateAccountDialog() { pendingSwitch_.disconnect(); }

void DeactivateAccountDialog::setMode(std::string mode) {
  mode_ = std::move(mode);
  buildDeactivationForm();
}

// Empties form_ and fills it again from mode_ and the stored values. form_ itself stays in the
// card, so the layout around it is not rebuilt.
void DeactivateAccountDialog::buildDeactivationForm() {
  // get_children() returns a separate list, so removing inside the loop does not disturb the
  // iteration. remove() takes the child out of the box; the delete then frees it together with its
  // signal handlers.
  for (Gtk::Widget* child : form_->get_children()) {
    form_->remove(*child);
    delete child;
  }
  const bool byPhone = mode_ == kVerifyByPhone;
  // A mode that matches neither constant gets just an error line, with no entries, submit button
  // or switch link, until setMode() is called with a known value.
  if (!byPhone && mode_ != kVerifyByEmail) {
    form_->pack_start(*makeFormText("出错！,请重启客户端"), Gtk::PACK_SHRINK);
    form_->show_all();
    return;
  }
  const FormTexts& t = byPhone ? kPhoneForm : kEmailForm;
  form_->pack_start(*makeFormText("警告！注销账号后不可恢复！请谨慎操作！", "strong"),
                    Gtk::PACK_SHRINK);
  form_->pack_start(*makeFormText("注销成功后五日内不可重新注册！", "strong"), Gtk::PACK_SHRINK);
  form_->pack_start(*makeFormText("注销账号需要验证您的身份，", "hint"), Gtk::PACK_SHRINK);
  form_->pack_start(*makeFormText(t.where, "hint"), Gtk::PACK_SHRINK);

  form_->pack_start(*makeFormText(t.label), Gtk::PACK_SHRINK);
  auto* address =
      makeFormEntry(t.hint, 0, byPhone ? Gtk::INPUT_PURPOSE_PHONE : Gtk::INPUT_PURPOSE_EMAIL);
  // Filled before the changed handler is connected below, so restoring the stored text does not
  // trigger it; the code button gets the same value through its constructor.
  address->set_text(byPhone ? phone_ : email_);
  form_->pack_start(*address, Gtk::PACK_SHRINK);

  form_->pack_start(*makeFormText("验证码"), Gtk::PACK_SHRINK);
  auto* code = makeFormEntry(t.codeHint, byPhone ? kPhoneCodeLength : 0, Gtk::INPUT_PURPOSE_DIGITS);
  code->set_text(byPhone ? phoneCode_ : emailCode_);
  // A new form gets a new, ready button.
  Gtk::Button* button = nullptr;
  if (byPhone) {
    auto* phoneButton = Gtk::make_managed<PhoneCodeButton>(CodeButtonVariant::deactivation, phone_);
    // An edit has to reach both phone_, which submit reads, and the button, which was built with
    // the earlier value. The raw pointers hold because entry and button sit in the same form and
    // are freed by the same rebuild.
    address->signal_changed().connect([this, address, phoneButton] {
      phone_ = address->get_text();
      phoneButton->setPhone(phone_);
    });
    code->signal_changed().connect([this, code] { phoneCode_ = code->get_text(); });
    button = phoneButton;
  } else {
    auto* emailButton =
        Gtk::make_managed<EmailCodeButton>(CodeButtonVariant::deactivation, email_, mode_);
    address->signal_changed().connect([this, address, emailButton] {
      email_ = address->get_text();
      emailButton->setEmail(email_);
    });
    code->signal_changed().connect([this, code] { emailCode_ = code->get_text(); });
    button = emailButton;
  }
  form_->pack_start(*makeCodeRow(*code, *button), Gtk::PACK_SHRINK);

  auto* submit = makeFormButton("注 销", [this] { submitDeactivationForm(); });
  submit->set_margin_top(kButtonSpacing);
  form_->pack_start(*submit, Gtk::PACK_SHRINK);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  line->set_halign(Gtk::ALIGN_CENTER);
  auto* question = makeFormText(t.switchQuestion, "hint");
  question->set_line_wrap(false);  // one short line beside the link
  question->set_max_width_chars(-1);
  line->pack_start(*question, Gtk::PACK_SHRINK);
  // byPhone becomes toEmail: true on the phone form leads to e-mail, false on the e-mail form
  // leads to phone.
  line->pack_start(*makeFormLink(t.switchLink, [this, byPhone] { scheduleSwitch(byPhone); }),
                   Gtk::PACK_SHRINK);
  form_->pack_start(*line, Gtk::PACK_SHRINK);
  form_->show_all();
}

void DeactivateAccountDialog::scheduleSwitch(bool toEmail) {
  // The link belongs to the form that the switch rebuilds: switch once its handler returned.
  pendingSwitch_.disconnect();
  // With the earlier connection dropped first, at most one switch is pending, so two quick clicks
  // cause one rebuild. Returning false removes the idle handler after its single run.
  pendingSwitch_ = Glib::signal_idle().connect([this, toEmail] {
    if (toEmail) {
      switchToEmailVerification();
    } else {
      switchToPhoneVerification();
    }
    return false;
  });
}

// Clears the fields of the form being left, so returning through the link starts it blank instead
// of bringing back an old address and a used code.
void DeactivateAccountDialog::switchToEmailVerification() {
  phone_.clear();
  phoneCode_.clear();
  setMode(kVerifyByEmail);
}

void DeactivateAccountDialog::switchToPhoneVerification() {
  email_.clear();
  emailCode_.clear();
  setMode(kVerifyByPhone);
}

// Tests the address, then the code, then the match with the signed-in account; the first failure
// shows its toast and stops. The match is an exact string comparison, so a stray space is enough
// to be refused. The code is only tested for being non-empty here, and nothing is sent yet.
void DeactivateAccountDialog::submitDeactivationForm() {
  auto first = route_.shared_from_this();
  if (mode_ == kVerifyByPhone) {
    if (phone_.empty()) return app::showToast("请输入手机号");
    if (phoneCode_.empty()) return app::showToast(kDeactivateEmptyCode);
    if (phone_ != core::currentUser.phone()) return app::showToast("手机号与用户绑定手机号不同");
    // One address is filled and the other is left empty; the second dialog passes both on to
    // cancelUser().
    showConfirmDeactivationDialog(*this, first, "", phone_, phoneCode_);
  } else if (mode_ == kVerifyByEmail) {
    if (email_.empty()) return app::showToast("请输入邮箱号");
    if (emailCode_.empty()) return app::showToast(kDeactivateEmptyCode);
    if (email_ != core::currentUser.email()) return app::showToast("邮箱号与用户绑定邮箱号不同");
    showConfirmDeactivationDialog(*this, first, email_, "", emailCode_);
  }
}

ConfirmDeactivationDialog::ConfirmDeactivationDialog(ui::DialogRoute& route,
                                                     std::weak_ptr<ui::DialogRoute> first,
                                                     std::string email, std::string phone,
                                                     std::string captcha)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route),
      first_(std::move(first)),
      email_(std::move(email)),
      phone_(std::move(phone)),
      captcha_(std::move(captcha)) {
  auto* card = makeFormCard();
  card->set_size_request(kFormCardWidth, -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_size_request(kFormColumnWidth, -1);
  column->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*makeFormText("确认注销 " + core::currentUser.nickname() + " ?", "title"),
                     Gtk::PACK_SHRINK);
  column->pack_start(
      *makeFormText("注销账号后您所创建的机器人及群聊将无发使用且无法恢复！请谨慎操作！", "strong"),
      Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kButtonSpacing);
  buttons->set_homogeneous(true);
  auto* close = Gtk::make_managed<Gtk::Button>("关 闭");
  close->get_style_context()->add_class("account-form-outline");
  close->signal_clicked().connect([this] { route_.pop(); });
  // Created without a label because startDeactivationCountdown() sets it. confirm_ must be
  // assigned before that call, since showCountdown() dereferences it.
  confirm_ = makeFormButton("", [this] { confirmDeactivation(); });
  buttons->pack_start(*close, Gtk::PACK_EXPAND_WIDGET);
  buttons->pack_start(*confirm_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*buttons, Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  startDeactivationCountdown();
  show_all();
}

// The next tick and a running request would both come back into this object, so they are stopped
// before its members go.
ConfirmDeactivationDialog::~ConfirmDeactivationDialog() {
  timer_.cancel();
  tasks_.cancelAll();
}

void ConfirmDeactivationDialog::startDeactivationCountdown() {
  countdown_ = kDeactivationCountdownSeconds;
  showCountdown();
  timer_ = core::clock().schedule(kCountdownTick, [this] { tick(); });
}

// Runs once per schedule() call and re-arms itself while time is left: the button counts 5, 4, 3,
// 2, 1 and then shows the confirm text. The run that reaches 0 schedules nothing, and a closed
// route ends the chain early.
void ConfirmDeactivationDialog::tick() {
  if (!route_.isOpen()) return;
  countdown_ -= 1;
  showCountdown();
  if (countdown_ > 0) timer_ = core::clock().schedule(kCountdownTick, [this] { tick(); });
}

// Sets the text and the style class but leaves the button sensitive; refusing early presses is the
// job of confirmDeactivation().
void ConfirmDeactivationDialog::showCountdown() {
  auto style = confirm_->get_style_context();
  if (countdown_ == 0) {
    confirm_->set_label("确认注销");
    style->remove_class("waiting");
  } else {
    confirm_->set_label(std::to_string(countdown_) + "秒后");
    style->add_class("waiting");
  }
}

void ConfirmDeactivationDialog::confirmDeactivation() {
  if (countdown_ != 0) return;
  if (captcha_.empty()) return app::showToast(kDeactivateEmptyCode);
  // Not locked while the request runs: a failed one can be pressed again.
  tasks_.spawn(runCancelUser());
}

core::Task<void> ConfirmDeactivationDialog::runCancelUser() {
  std::string answer;
  // Covers both creating the request and waiting for it. The answer is handled after the try
  // block, so an exception thrown there is not logged as an API error.
  try {
    auto request = cancelUser(phone_, email_, captcha_);
    answer = co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());  // no toast: both dialogs stay open
    co_return;
  }
  onCancelUserAnswer(answer);
}

void ConfirmDeactivationDialog::onCancelUserAnswer(const std::string& answer) {
  const auto reply = decodeEnvelope(answer);
  if (!reply) {
    core::appLog("[account] the deactivation answer is not JSON");
    return;
  }
  // A refusal leaves both dialogs and the login state as they are; the service's message is shown
  // if it sent one.
  if (reply->code != kSuccess) {
    if (!reply->msg.empty()) app::showToast(reply->msg);
    return;
  }
  app::showToast("注销成功");
  // The login state is cleared before the event is fired, so a listener that reads the session
  // finds it already signed out.
  core::clearLoginState();
  core::fireEvent(core::AppEvent{core::AppEvent::kLogout, ""});
  // The account is gone: neither dialog has anything left to do over the sign-in page.
  auto first = first_.lock();
  // Popping may destroy this dialog and first_ with it, so the handle was locked into a local
  // beforehand and no member is used from here on. A first dialog that is gone or already closed
  // is skipped.
  route_.pop();
  if (first && first->isOpen()) first->pop();
}

std::shared_ptr<ui::DialogRoute> showDeactivateAccountDialog(Gtk::Widget& context) {
  ensureAccountFormCss();
  return ui::pushDialog(context,
                        [](ui::DialogRoute& route) -> Gtk::Widget* {
                          return Gtk::make_managed<DeactivateAccountDialog>(route);
                        },
                        {.barrierDismissible = true, .maxWidth = kFormCardWidth});
}

std::shared_ptr<ui::DialogRoute> showConfirmDeactivationDialog(Gtk::Widget& context,
                                                               std::weak_ptr<ui::DialogRoute> first,
                                                               std::string email, std::string phone,
                                                               std::string captcha) {
  ensureAccountFormCss();
  // The builder captures its own copies of the strings and the weak handle, so it does not depend
  // on how long the caller's values live.
  return ui::pushDialog(context,
                        [first, email, phone, captcha](ui::DialogRoute& route) -> Gtk::Widget* {
                          return Gtk::make_managed<ConfirmDeactivationDialog>(route, first, email,
                                                                              phone, captcha);
                        },
                        {.barrierDismissible = true, .maxWidth = kFormCardWidth});
}

}  // namespace account
