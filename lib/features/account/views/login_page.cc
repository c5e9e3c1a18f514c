/*
 * Builds the sign-in screen and keeps it in step with its model. Typing writes straight into the
 * model's fields, links ask the model for another mode, and submits run the model's coroutines
 * inside the page's task scope. The model answers through the hooks given in the constructor. A
 * mode change throws the form away and builds a new one from the model's fields, so input must not
 * live only in a widget. The raw button pointers point into the current form and are cleared
 * before a rebuild.
 */
#include "features/account/views/login_page.h"

#include "app/links/link_opener.h"
#include "app/root/navigator.h"
#include "app/shell/home_shell.h"
#include "app/toast/toast.h"
#include "core/config/settings.h"
#include "features/account/code_buttons.h"
#include "features/account/views/ban_appeal_page.h"
#include "features/account/views/login_css.h"
#include "features/account/views/login_parts.h"
#include "ui/common/tap_area.h"

namespace account {

namespace {

// Pixels. The vertical gaps are top margins, set through spaced() on the lower of two widgets;
// kLinkSpacing is the gap between the items of a horizontal line.
constexpr int kFormLeftMargin = 100;
constexpr int kFormRightMargin = 80;
constexpr int kTitleToLinks = 16;
constexpr int kLinksToFields = 52;
constexpr int kBetweenFields = 23;
constexpr int kFieldsToAgreement = 16;
constexpr int kSignInGap = 40;
constexpr int kCodeFormGap = 52;
constexpr int kSubmitToFooter = 24;
constexpr int kLinkSpacing = 6;

Gtk::Label* label(const std::string& text, const char* cssClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->get_style_context()->add_class(cssClass);
  l->set_halign(Gtk::ALIGN_START);
  l->set_xalign(0);
  return l;
}

// `widget` with `top` pixels above it.
Gtk::Widget* spaced(Gtk::Widget* widget, int top) {
  widget->set_margin_top(top);
  return widget;
}

}  // namespace

// The hooks capture this before formColumn_ and the later members are built, so none of them may
// run before the constructor body. signedIn queues a mem_fun and not a lambda: the page is a
// sigc::trackable, so the slot becomes empty if the page is destroyed before the idle turn.
LoginPage::LoginPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      model_(container, LoginModel::Hooks{
                            .toast = [](const std::string& text) { app::showToast(text); },
                            .modeChanged = [this] { rebuild(); },
                            .busyChanged = [this](bool busy) { setBusyLook(busy); },
                            .banned = [this](const BanNotice& notice) { showBanPage(notice); },
                            .signedIn =
                                [this] {
                                  // Replaced in a later turn, outside the sign-in task this page
                                  // owns.
                                  Glib::signal_idle().connect_once(
                                      sigc::mem_fun(*this, &LoginPage::replaceWithHomeShell));
                                },
                        }),
      formColumn_(Gtk::ORIENTATION_VERTICAL) {
  addLoginCss();
  get_style_context()->add_class("login-page");
  formColumn_.get_style_context()->add_class("login-form");
  formColumn_.set_margin_start(kFormLeftMargin);
  formColumn_.set_margin_end(kFormRightMargin);
  formColumn_.set_valign(Gtk::ALIGN_CENTER);
  formColumn_.set_vexpand(true);
  pack_start(formColumn_, Gtk::PACK_SHRINK);
  pack_end(decoration_, Gtk::PACK_EXPAND_WIDGET);
  rebuild();
  show_all();
}

// Tasks go first, since they run model code that calls back into this page. The field handlers
// test the code button pointers, so clearing them keeps a late change signal from reaching a
// deleted button.
LoginPage::~LoginPage() {
  tasks_.cancelAll();
  emailButton_ = nullptr;
  phoneButton_ = nullptr;
}

// The pointers are cleared first because each builder sets only the ones its form has. buildForm
// runs before reset deletes the old form, so the new one is complete by then.
void LoginPage::rebuild() {
  emailButton_ = nullptr;
  phoneButton_ = nullptr;
  submit_ = nullptr;
  if (form_) formColumn_.remove(*form_);
  form_.reset(buildForm());
  formColumn_.pack_start(*form_, Gtk::PACK_SHRINK);
  form_->show_all();
  // Only buildCodeForm sets emailButton_, so the mode passed here is password reset or
  // registration.
  if (emailButton_) emailButton_->setTyp(model_.state().mode);
}

// Returns a widget made with plain new, since form_ owns it. An unknown mode gives a label and
// leaves submit_ null, which setBusyLook allows for.
Gtk::Widget* LoginPage::buildForm() {
  const std::string& mode = model_.state().mode;
  if (mode == kPhoneLogin) return buildPhoneLogin();
  if (mode == kEmailLogin) return buildEmailLogin();
  if (mode == kForgetPassword) return buildCodeForm(true);
  if (mode == kEmailRegister) return buildCodeForm(false);
  auto* error = new Gtk::Label("出错！,请重启客户端");
  error->get_style_context()->add_class("login-error");
  return error;
}

// The column comes from plain new because it becomes the form itself; what is packed into it is
// managed. With an empty hint the link starts the line. target is captured by value, as the link
// is clicked after this call has returned.
Gtk::Box* LoginPage::titleAndLinks(const std::string& title, const std::string& hint,
                                   const std::string& link, const std::string& target) {
  auto* column = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*label(title, "login-title"), Gtk::PACK_SHRINK);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kLinkSpacing);
  if (!hint.empty()) line->pack_start(*label(hint, "login-hint"), Gtk::PACK_SHRINK);
  line->pack_start(*makeLinkButton(link, [this, target] { switchLoginMode(target); }),
                   Gtk::PACK_SHRINK);
  column->pack_start(*spaced(line, kTitleToLinks), Gtk::PACK_SHRINK);
  return column;
}

Gtk::Widget* LoginPage::agreementRow() {
  auto* row = Gtk::make_managed<AgreementRow>(
      model_.state().agreed, [] {},
      [](const std::string& path) {
        // An origin without a final slash gets one, so that it doesn't run into
        // "support/agreement"; an empty origin stays empty.
        std::string origin = core::settings().webSiteOrigin;
        if (!origin.empty() && origin.back() != '/') origin += '/';
        openSupportPage(origin + path);
      });
  // The handler captures the row, so it can only be set once the row exists. The model flips first
  // and the row then shows the model's value, which keeps the two equal.
  row->box().setOnTap([this, row] {
    model_.toggleAgreed();
    row->setAgreed(model_.state().agreed);
  });
  return spaced(row, kFieldsToAgreement);
}

// Remembers the button for setBusyLook. A form built while a submit is running takes the busy look
// at once, because busyChanged may already have fired for the old button.
Gtk::Widget* LoginPage::submitButton(const std::string& text, void (LoginPage::*action)()) {
  submit_ = makeSubmitButton(text, [this, action] { (this->*action)(); });
  if (model_.busy()) submit_->get_style_context()->add_class("busy");
  return submit_;
}

// The code button is made before the fields, since the code field takes it as its trailing
// control. A change of the number goes both to the model and to that button.
Gtk::Widget* LoginPage::buildPhoneLogin() {
  auto* form = titleAndLinks("欢迎登录", "未注册手机验证后自动登录", "邮箱登录", kEmailLogin);
  auto& state = model_.fields();
  phoneButton_ = Gtk::make_managed<PhoneCodeButton>(CodeButtonVariant::login, state.phone);
  auto* phone = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入手机号",
      .value = state.phone,
      .purpose = Gtk::INPUT_PURPOSE_PHONE,
      .onChanged =
          [this](const std::string& text) {
            model_.fields().phone = text;
            if (phoneButton_) phoneButton_->setPhone(text);
          },
  });
  auto* code = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入短信验证码",
      .value = state.smsCode,
      .trailing = phoneButton_,
      .onChanged = [this](const std::string& text) { model_.fields().smsCode = text; },
      .onActivate = [this] { submitPhoneLogin(); },
  });
  form->pack_start(*spaced(phone, kLinksToFields), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(code, kBetweenFields), Gtk::PACK_SHRINK);
  form->pack_start(*agreementRow(), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(submitButton("登 录", &LoginPage::submitPhoneLogin), kSignInGap),
                   Gtk::PACK_SHRINK);
  return form;
}

Gtk::Widget* LoginPage::buildEmailLogin() {
  auto* form = titleAndLinks("欢迎登录", "", "手机号登录", kPhoneLogin);
  auto& state = model_.fields();
  auto* email = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入邮箱",
      .value = state.email,
      .purpose = Gtk::INPUT_PURPOSE_EMAIL,
      .onChanged = [this](const std::string& text) { model_.fields().email = text; },
  });
  auto* forgot = makeLinkButton(
      "忘记密码", [this] { switchLoginMode(kForgetPassword); }, true);
  auto* password = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入密码",
      .value = state.loginPassword,
      .purpose = Gtk::INPUT_PURPOSE_PASSWORD,
      .hidden = true,
      .trailing = forgot,
      .onChanged = [this](const std::string& text) { model_.fields().loginPassword = text; },
      .onActivate = [this] { submitEmailLogin(); },
  });
  form->pack_start(*spaced(email, kLinksToFields), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(password, kBetweenFields), Gtk::PACK_SHRINK);
  form->pack_start(*agreementRow(), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(submitButton("登 录", &LoginPage::submitEmailLogin), kSignInGap),
                   Gtk::PACK_SHRINK);
  // The way into the registration form.
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kLinkSpacing);
  footer->pack_start(*label("还没有账号？", "login-hint"), Gtk::PACK_SHRINK);
  footer->pack_start(*makeLinkButton("邮箱注册", [this] { switchLoginMode(kEmailRegister); }),
                     Gtk::PACK_SHRINK);
  form->pack_start(*spaced(footer, kSubmitToFooter), Gtk::PACK_SHRINK);
  return form;
}

// One layout for two jobs. With reset true the code and password use resetCode and newPassword,
// and the way back is e-mail sign-in; with false they use registerCode and registerPassword, and
// it is phone sign-in. The address is the same fields().email that the e-mail sign-in form edits.
Gtk::Widget* LoginPage::buildCodeForm(bool reset) {
  auto* form =
      reset ? titleAndLinks("忘记密码", "发送验证码后在您的邮箱查收", "返回登录", kEmailLogin)
            : titleAndLinks("欢迎注册", "发送验证码后在您的邮箱查收", "返回登录", kPhoneLogin);
  auto& state = model_.fields();
  emailButton_ =
      Gtk::make_managed<EmailCodeButton>(CodeButtonVariant::login, state.email, state.mode);
  auto* email = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入邮箱",
      .value = state.email,
      .purpose = Gtk::INPUT_PURPOSE_EMAIL,
      .onChanged =
          [this](const std::string& text) {
            model_.fields().email = text;
            if (emailButton_) emailButton_->setEmail(text);
          },
  });
  auto* code = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = "请输入邮箱验证码",
      .value = reset ? state.resetCode : state.registerCode,
      .trailing = emailButton_,
      .onChanged =
          [this, reset](const std::string& text) {
            (reset ? model_.fields().resetCode : model_.fields().registerCode) = text;
          },
  });
  auto* password = Gtk::make_managed<LoginField>(FieldOptions{
      .hint = reset ? "请输入新密码" : "请输入密码",
      .value = reset ? state.newPassword : state.registerPassword,
      .purpose = Gtk::INPUT_PURPOSE_PASSWORD,
      .hidden = true,
      .onChanged =
          [this, reset](const std::string& text) {
            (reset ? model_.fields().newPassword : model_.fields().registerPassword) = text;
          },
      .onActivate =
          [this, reset] {
            if (reset) {
              submitPasswordReset();
            } else {
              submitEmailRegister();
            }
          },
  });
  form->pack_start(*spaced(email, kLinksToFields), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(code, kBetweenFields), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(password, kBetweenFields), Gtk::PACK_SHRINK);
  form->pack_start(*spaced(reset ? submitButton("提 交", &LoginPage::submitPasswordReset)
                                 : submitButton("注 册", &LoginPage::submitEmailRegister),
                           kCodeFormGap),
                   Gtk::PACK_SHRINK);
  return form;
}

// The four submits are reached from the button and from Enter in the form's last field. They check
// nothing themselves; the scope holds the running coroutine, and the destructor cancels it.
void LoginPage::submitPhoneLogin() { tasks_.spawn(model_.submitPhoneLogin()); }
void LoginPage::submitEmailLogin() { tasks_.spawn(model_.submitEmailLogin()); }
void LoginPage::submitPasswordReset() { tasks_.spawn(model_.submitPasswordReset()); }
void LoginPage::submitEmailRegister() { tasks_.spawn(model_.submitEmailRegister()); }

// Changes the style class only, not the sensitivity of the button.
void LoginPage::setBusyLook(bool busy) {
  if (!submit_) return;
  if (busy) {
    submit_->get_style_context()->add_class("busy");
  } else {
    submit_->get_style_context()->remove_class("busy");
  }
}

// The navigator takes ownership of the new page; without a navigator the notice is not shown.
void LoginPage::showBanPage(const BanNotice& notice) {
  if (auto* nav = app::navigator()) nav->push(std::make_unique<BanAppealPage>(notice));
}

void LoginPage::replaceWithHomeShell() {
  // Only while this page is still in the window.
  Gtk::Widget* top = get_toplevel();
  // get_toplevel gives the topmost ancestor even when that is no window, so get_is_toplevel tells
  // a page already taken out from one still in place.
  if (!top || !top->get_is_toplevel()) return;
  app::replaceHomeShell();
}

// Detached and not spawned in tasks_, so the launch doesn't end with the page; a static method has
// no scope to use anyway.
void LoginPage::openSupportPage(const std::string& url) { app::launchUrl(url).detach(); }

}  // namespace account
