#include "features/account/captcha_dialog.h"

#include <cxxabi.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <cstdlib>
#include <typeinfo>

#include "app/toast/toast.h"
#include "core/async/completer.h"
#include "core/log/log.h"
#include "features/account/captcha_service.h"
#include "features/account/views/captcha_views.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

namespace {

constexpr int kHeaderGap = 16;
constexpr int kIconSize = 20;
constexpr int kIconGap = 4;
constexpr int kLoadingSpace = 40;
constexpr int kErrorSpace = 24;
constexpr double kSubmittingOpacity = 0.4;
// Said in the dialog too: the toast lies under the dialog's card.
constexpr char kFailureLine[] = "验证失败，请重试";

std::string dialogCss(const ui::AppPalette&) {
  std::string css;
  css +=
      ".captcha-card { background-color: @dialogSurface; border: 1px solid @dialogBorder;"
      " border-radius: 12px; box-shadow: 0 6px 20px @dialogShadow;"
      " padding: 20px 20px 16px 20px; }\n";
  css += ".captcha-title { font-size: 17px; font-weight: bold; color: @textPrimary; }\n";
  css +=
      "button.captcha-icon { border: none; box-shadow: none; background: none; padding: 6px;"
      " min-width: 0; min-height: 0; border-radius: 999px; color: @textSecondary; }\n";
  css += "button.captcha-icon:hover { background-color: alpha(@primary, 0.08); }\n";
  css += "button.captcha-icon:disabled { color: @textDisabled; }\n";
  css += ".captcha-error { font-size: 13px; color: @textHint; }\n";
  css +=
      "button.captcha-retry { border: none; box-shadow: none; background: none;"
      " color: @primary; }\n";
  css += ".captcha-busy { color: @primary; }\n";
  css += ".captcha-failure { font-size: 13px; color: @danger; }\n";
  return css;
}

void iconButton(Gtk::Button& button, const char* icon, const char* tooltip) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kIconSize);
  button.add(*image);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_tooltip_text(tooltip);
  button.get_style_context()->add_class("captcha-icon");
  button.set_valign(Gtk::ALIGN_CENTER);
}

std::string typeName(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return out;
  } catch (...) {
    return "unknown";
  }
}

}  // namespace

// What outlives the widget: a task that ends after the dialog closed finds `dialog` null.
struct CaptchaDialog::Life {
  CaptchaDialog* dialog = nullptr;
  std::function<bool()> isOpen;
  bool shown() const { return dialog != nullptr && (!isOpen || isOpen()); }
};

namespace {

core::Task<void> runLoad(std::shared_ptr<CaptchaDialog::Life> life,
                         std::function<void(CaptchaData)> done,
                         std::function<void(std::string)> failed) {
  std::optional<CaptchaData> data;
  std::exception_ptr error;
  try {
    data = co_await getCaptcha();
  } catch (...) {
    error = std::current_exception();
  }
  if (data) {
    core::appLog("[go-captcha] 拉取成功 type=" + captchaWireText(data->type) + " id=" + data->id +
                 " master=" + std::to_string(static_cast<int>(data->masterSize.width)) + "x" +
                 std::to_string(static_cast<int>(data->masterSize.height)) + " dotCount=" +
                 std::to_string(data->dotCount) + " tileY=" + std::to_string(data->tileY));
    if (life->shown()) done(std::move(*data));
  } else {
    const std::string text = core::describeError(error);
    core::appLog("[go-captcha] 拉取验证码失败: " + text);
    if (life->shown()) failed(text);
  }
}

}  // namespace

CaptchaDialog::CaptchaDialog(CaptchaVerify onVerify, std::function<void(bool)> close,
                             std::function<bool()> isOpen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kHeaderGap),
      onVerify_(std::move(onVerify)),
      close_fn_(std::move(close)),
      life_(std::make_shared<Life>(Life{this, std::move(isOpen)})),
      header_(Gtk::ORIENTATION_HORIZONTAL, kIconGap),
      body_(Gtk::ORIENTATION_VERTICAL, 0) {
  ui::ensureKitCss("account-captcha-dialog", dialogCss);
  get_style_context()->add_class("captcha-card");
  set_size_request(kCaptchaCardWidth, -1);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);

  auto* title = Gtk::make_managed<Gtk::Label>("验证");
  title->get_style_context()->add_class("captcha-title");
  title->set_halign(Gtk::ALIGN_START);
  header_.pack_start(*title, true, true);
  iconButton(refresh_, "view-refresh-symbolic", "刷新");
  iconButton(close_, "window-close-symbolic", "关闭");
  refresh_.signal_clicked().connect([this] {
    if (!loading_ && !submitting_) loadCaptcha();
  });
  close_.signal_clicked().connect([this] { closeDialog(false); });
  header_.pack_start(refresh_, false, false);
  header_.pack_start(close_, false, false);
  pack_start(header_, false, false);
  failureLine_.set_text(kFailureLine);
  failureLine_.get_style_context()->add_class("captcha-failure");
  failureLine_.set_halign(Gtk::ALIGN_START);
  failureLine_.set_no_show_all(true);
  pack_start(failureLine_, false, false);
  pack_start(body_, false, false);
  show_all();
  loadCaptcha();
}

CaptchaDialog::~CaptchaDialog() { life_->dialog = nullptr; }

void CaptchaDialog::closeDialog(bool result) {
  if (!life_->shown()) return;
  life_->dialog = nullptr;
  if (close_fn_) close_fn_(result);
}

void CaptchaDialog::loadCaptcha() {
  if (!life_->shown()) return;
  loading_ = true;
  loadError_.reset();
  rebuild();
  const int serial = ++loadSerial_;
  // Only the newest fetch may change the dialog; an older one that ends late is dropped.
  auto done = [this, serial](CaptchaData data) {
    if (serial != loadSerial_) return;
    data_ = std::move(data);
    loading_ = false;
    rebuild();
  };
  auto failed = [this, serial](std::string text) {
    if (serial != loadSerial_) return;
    loadError_ = std::move(text);
    loading_ = false;
    rebuild();
  };
  runLoad(life_, std::move(done), std::move(failed)).detach();
}

namespace {

core::Task<void> runSubmit(std::shared_ptr<CaptchaDialog::Life> life, CaptchaVerify onVerify,
                           CaptchaAnswer answer, std::function<void(bool)> finish,
                           std::function<void()> failed) {
  bool accepted = false;
  std::exception_ptr error;
  try {
    auto verifying = onVerify(std::move(answer));
    accepted = co_await std::move(verifying);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    core::appLog("[go-captcha] ❌ 下发异常: " + core::describeError(error));
    // C++ exceptions carry no stack; the error's type is what there is to show.
    core::appLog("[go-captcha] 堆栈: " + typeName(error));
    if (life->shown()) failed();
    co_return;
  }
  core::appLog(std::string("[go-captcha] onVerify(=主后端 getVerifyCodeApi)返回: ") +
               (accepted ? "true" : "false"));
  if (!life->shown()) co_return;
  finish(accepted);
}

}  // namespace

void CaptchaDialog::submitAnswer(CaptchaAnswer answer) {
  if (!data_ || submitting_ || !life_->shown()) return;
  submitting_ = true;
  failureLine_.hide();
  rebuild();
  core::appLog("[go-captcha] 提交校验 type=" + captchaWireText(answer.type) + " id=" + answer.id);
  auto finish = [this](bool accepted) {
    if (accepted) {
      closeDialog(true);
      return;
    }
    core::appLog("[go-captcha] ❌ onVerify 返回 false —— 主后端拒绝(验证码错或下发受限)。");
    submitting_ = false;
    recordFailure();
  };
  auto failed = [this] {
    submitting_ = false;
    recordFailure();
  };
  runSubmit(life_, onVerify_, std::move(answer), std::move(finish), std::move(failed)).detach();
}

void CaptchaDialog::recordFailure() {
  ++failures_;
  app::showToast("验证失败");
  if (!life_->shown()) return;
  failureLine_.show();
  if (failures_ < kCaptchaMaxFailures) {
    loadCaptcha();
  } else {
    closeDialog(false);
  }
}

void CaptchaDialog::rebuild() {
  ui::discardChildren(body_);
  view_ = nullptr;
  refresh_.set_sensitive(!loading_ && !submitting_);

  if (loading_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->get_style_context()->add_class("captcha-busy");
    spinner->set_size_request(20, 20);
    spinner->set_margin_top(kLoadingSpace);
    spinner->set_margin_bottom(kLoadingSpace);
    spinner->start();
    body_.pack_start(*spinner, false, false);
  } else if (loadError_ && !data_) {
    auto* text = Gtk::make_managed<Gtk::Label>("验证码加载失败:" + *loadError_);
    text->get_style_context()->add_class("captcha-error");
    text->set_justify(Gtk::JUSTIFY_CENTER);
    text->set_line_wrap(true);
    text->set_margin_top(kErrorSpace);
    text->set_margin_bottom(kErrorSpace);
    body_.pack_start(*text, false, false);
    auto* retry = Gtk::make_managed<Gtk::Button>("重试");
    retry->set_relief(Gtk::RELIEF_NONE);
    retry->get_style_context()->add_class("captcha-retry");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->signal_clicked().connect([this] { loadCaptcha(); });
    body_.pack_start(*retry, false, false);
  } else if (data_) {
    auto submit = [this](CaptchaAnswer answer) { submitAnswer(std::move(answer)); };
    view_ = makeCaptchaView(*data_, std::move(submit));
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*view_);
    if (submitting_) {
      view_->set_opacity(kSubmittingOpacity);
      view_->set_sensitive(false);
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->get_style_context()->add_class("captcha-busy");
      spinner->set_size_request(24, 24);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      spinner->start();
      overlay->add_overlay(*spinner);
    }
    body_.pack_start(*overlay, false, false);
  }
  body_.show_all();
}

core::Task<bool> showCaptchaDialog(Gtk::Widget& context, CaptchaVerify onVerify) {
  core::Completer<bool> done;
  auto result = done.task();
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kCaptchaCardWidth;
  options.fillMaxWidth = false;
  ui::pushDialog(
      context,
      [onVerify = std::move(onVerify)](ui::DialogRoute& r) -> Gtk::Widget* {
        std::weak_ptr<ui::DialogRoute> weak = r.shared_from_this();
        auto close = [weak](bool passed) {
          if (auto open = weak.lock()) open->pop(passed);
        };
        auto isOpen = [weak] {
          auto open = weak.lock();
          return open && open->isOpen();
        };
        return Gtk::make_managed<CaptchaDialog>(onVerify, std::move(close), std::move(isOpen));
      },
      options,
      [done](std::any value) {
        const bool* passed = std::any_cast<bool>(&value);
        done.complete(passed && *passed);
      });
  return result;
}

}  // namespace account
