#include "features/account/views/binding_dialog.h"

#include <exception>

#include "app/app_container.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/answer_code.h"
#include "features/account/binding_api.h"
#include "features/account/code_buttons.h"
#include "features/account/current_user.h"
#include "features/account/views/binding_form.h"

namespace account {

namespace {

constexpr const char* kBindEmptyCode = "请填写验证码";

core::Task<void> refreshCurrentUser(std::shared_ptr<CurrentUserHolder> holder) {
  try {
    auto refreshed = holder->refresh();
    co_await std::move(refreshed);
  } catch (const std::exception& e) {
    core::appLog(std::string("[account] reloading the user after binding failed: ") + e.what());
  }
}

std::string& boundValue(BindingKind kind) {
  return kind == BindingKind::email ? *core::currentUser.mutable_email()
                                    : *core::currentUser.mutable_phone();
}

}  // namespace

BindingDialog::BindingDialog(ui::DialogRoute& route, BindingKind kind, std::string mode,
                             std::weak_ptr<ui::DialogRoute> openedFrom)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route),
      kind_(kind),
      mode_(std::move(mode)),
      openedFrom_(std::move(openedFrom)),
      texts_(bindingTexts(kind)) {
  auto* card = makeFormCard();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->set_size_request(kFormColumnWidth, -1);
  column->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  heading_ = makeFormText("", "hint");
  column->pack_start(*heading_, Gtk::PACK_SHRINK);
  column->pack_start(*makeFormText(texts_.addressLabel), Gtk::PACK_SHRINK);
  address_ = makeFormEntry(
      texts_.addressHint, 0,
      kind == BindingKind::email ? Gtk::INPUT_PURPOSE_EMAIL : Gtk::INPUT_PURPOSE_PHONE);
  column->pack_start(*address_, Gtk::PACK_SHRINK);
  column->pack_start(*makeFormText("验证码"), Gtk::PACK_SHRINK);
  code_ = makeFormEntry(texts_.codeHint, texts_.codeMaxLength, Gtk::INPUT_PURPOSE_DIGITS);
  Gtk::Button* button = nullptr;
  if (kind == BindingKind::email) {
    emailButton_ = Gtk::make_managed<EmailCodeButton>(CodeButtonVariant::binding, "", "");
    button = emailButton_;
  } else {
    phoneButton_ = Gtk::make_managed<PhoneCodeButton>(CodeButtonVariant::binding, "");
    button = phoneButton_;
  }
  column->pack_start(*makeCodeRow(*code_, *button), Gtk::PACK_SHRINK);
  submit_ = makeFormButton("提 交", [this] { submit(); });
  submit_->set_margin_top(12);
  column->pack_start(*submit_, Gtk::PACK_SHRINK);

  address_->signal_changed().connect([this] { onAddressChanged(); });
  code_->signal_changed().connect([this] { onCodeChanged(); });
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  showStep();
  show_all();
}

BindingDialog::~BindingDialog() { tasks_.cancelAll(); }

Gtk::Button& BindingDialog::codeButton() {
  if (emailButton_) return *emailButton_;
  return *phoneButton_;
}

void BindingDialog::showStep() {
  heading_->set_text(bindStep() ? texts_.bindHeading : texts_.checkHeading);
}

void BindingDialog::setCodeTarget(const std::string& address) {
  if (emailButton_) emailButton_->setEmail(address);
  if (phoneButton_) phoneButton_->setPhone(address);
}

void BindingDialog::onAddressChanged() {
  const std::string text = address_->get_text();
  (bindStep() ? newValue_ : checkValue_) = text;
  setCodeTarget(text);
}

void BindingDialog::onCodeChanged() { (bindStep() ? newCode_ : checkCode_) = code_->get_text(); }

void BindingDialog::submit() {
  if (bindStep()) {
    if (newValue_.empty()) return app::showToast(texts_.emptyAddress);
    if (newCode_.empty()) return app::showToast(kBindEmptyCode);
    tasks_.spawn(runBind(newValue_, newCode_));
    return;
  }
  if (checkValue_.empty()) return app::showToast(texts_.emptyAddress);
  if (checkCode_.empty()) return app::showToast(kBindEmptyCode);
  if (checkValue_ != boundValue(kind_)) return app::showToast(texts_.mismatch);
  tasks_.spawn(runCheck(checkValue_, checkCode_));
}

core::Task<void> BindingDialog::runCheck(std::string address, std::string code) {
  std::string answer;
  try {
    auto request = kind_ == BindingKind::email ? changeEmailCheck(address, code)
                                               : changePhoneCheck(address, code);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[account] ") + e.what());  // nothing shown: press again
    co_return;
  }
  const auto reply = decodeEnvelope(answer);
  if (!reply) co_return;
  if (reply->code != kSuccess) {
    app::showToast(reply->msg);
    co_return;
  }
  passCheck();
}

void BindingDialog::passCheck() {
  // The bind step starts empty, and its own code can be asked for at once.
  if (emailButton_) emailButton_->reset();
  if (phoneButton_) phoneButton_->reset();
  checkValue_.clear();
  checkCode_.clear();
  checkPassed_ = true;
  address_->set_text("");
  code_->set_text("");
  setCodeTarget("");
  showStep();
}

core::Task<void> BindingDialog::runBind(std::string address, std::string code) {
  std::string answer;
  try {
    auto request =
        kind_ == BindingKind::email ? bindEmail(address, code) : bindPhone(address, code);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[account] ") + e.what());
    co_return;
  }
  const auto reply = decodeEnvelope(answer);
  if (!reply) co_return;
  if (reply->code != kSuccess) {
    app::showToast(reply->msg);
    co_return;
  }
  app::showToast(texts_.success);
  refreshCurrentUser(app::appContainer().get(currentUserProvider)).detach();
  boundValue(kind_) = address;
  // Only the dialog that opened this one goes with it: a second blind pop would close
  // whatever happens to lie beneath.
  auto parent = openedFrom_.lock();
  route_.pop();
  if (parent && parent->isOpen()) parent->pop();
}

namespace {

std::shared_ptr<ui::DialogRoute> showBindingDialog(Gtk::Widget& context, BindingKind kind,
                                                   std::string mode,
                                                   std::shared_ptr<ui::DialogRoute> openedFrom) {
  ensureAccountFormCss();
  std::weak_ptr<ui::DialogRoute> parent = openedFrom;
  return ui::pushDialog(
      context,
      [kind, mode, parent](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BindingDialog>(route, kind, mode, parent);
      },
      {.barrierDismissible = true, .maxWidth = kFormCardWidth, .fillMaxWidth = true});
}

}  // namespace

std::shared_ptr<ui::DialogRoute> showEmailBindingDialog(
    Gtk::Widget& context, std::string mode, std::shared_ptr<ui::DialogRoute> openedFrom) {
  return showBindingDialog(context, BindingKind::email, std::move(mode), std::move(openedFrom));
}

std::shared_ptr<ui::DialogRoute> showPhoneBindingDialog(
    Gtk::Widget& context, std::string mode, std::shared_ptr<ui::DialogRoute> openedFrom) {
  return showBindingDialog(context, BindingKind::phone, std::move(mode), std::move(openedFrom));
}

}  // namespace account
