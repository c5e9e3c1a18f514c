#include "ui/share/share_card_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <chrono>

#include "core/log/log.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/format/ids.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/file_saver.h"
#include "ui/share/share_card.h"
#include "ui/share/share_services.h"

namespace ui {

namespace {

constexpr auto kToastDuration = std::chrono::seconds(2);
constexpr int kPillHeight = 34;
constexpr int kWideButton = 126;
constexpr int kNarrowButton = 106;
constexpr int kPadding = 24;
constexpr int kGap = 16;
constexpr const char* kSavedToast = "保存成功，文件保存在下载目录";
constexpr const char* kFileErrorToast = "文件错误";

void ensureCss() {
  ensureKitCss("share-card", [](const AppPalette&) {
    return ".share-dialog { background-color: @surface; border-radius: 12px; }"
           ".share-title { font-weight: bold; font-size: 16px; }"
           ".share-bold { font-weight: bold; }"
           ".share-tip { color: @mutedForeground; font-size: 13px; }"
           ".share-text-frame { border: 1px solid @border; border-radius: 6px; padding: 6px; }"
           ".share-pill { min-height: 34px; border-radius: 17px; padding: 0 12px;"
           " background-image: none; box-shadow: none; }"
           ".share-pill.outline { border: 1px solid @primary; color: @primary;"
           " background-color: transparent; }"
           ".share-pill.filled { border: none; color: @surface;"
           " background-image: linear-gradient(to right, @primary, @accent); }";
  });
}

}  // namespace

ShareCardDialog::ShareCardDialog(ShareCardParams params, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kGap),
      params_(std::move(params)),
      close_(std::move(close)) {
  ensureCss();
  buildLayout();
  tasks_.spawn(load());
}

void ShareCardDialog::buildLayout() {
  get_style_context()->add_class("share-dialog");
  set_size_request(kShareDialogWidth, kShareDialogHeight);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* title = Gtk::make_managed<Gtk::Label>(params_.name + "分享");
  title->get_style_context()->add_class("share-title");
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(*title, Gtk::PACK_SHRINK);
  header->pack_end(*Gtk::make_managed<CloseChip>([this] { close(); }), Gtk::PACK_SHRINK);
  header->set_margin_top(kPadding);
  header->set_margin_start(kPadding);
  header->set_margin_end(kPadding);
  pack_start(*header, Gtk::PACK_SHRINK);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kPadding);
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* textTitle = Gtk::make_managed<Gtk::Label>("分享文本");
  textTitle->get_style_context()->add_class("share-bold");
  textTitle->set_xalign(0);
  left->pack_start(*textTitle, Gtk::PACK_SHRINK);
  text_ = Gtk::make_managed<Gtk::TextView>();
  text_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
  frame->get_style_context()->add_class("share-text-frame");
  frame->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  frame->set_vexpand(true);
  frame->add(*text_);
  left->pack_start(*frame, Gtk::PACK_EXPAND_WIDGET);
  auto* tipsTitle = Gtk::make_managed<Gtk::Label>("温馨提醒");
  tipsTitle->get_style_context()->add_class("share-bold");
  tipsTitle->set_xalign(0);
  left->pack_start(*tipsTitle, Gtk::PACK_SHRINK);
  for (const char* tip :
       {"1、分享链接永久有效，欢迎分享。", "2、也可以下载分享图片，发送到微信群、朋友圈等平台。",
        "3、如需要限制分享链接，可以联系管理员。"}) {
    auto* l = Gtk::make_managed<Gtk::Label>(tip);
    l->get_style_context()->add_class("share-tip");
    l->set_xalign(0);
    l->set_line_wrap(true);
    left->pack_start(*l, Gtk::PACK_SHRINK);
  }
  middle->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  cardSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  middle->pack_start(*cardSlot_, Gtk::PACK_SHRINK);
  middle->set_margin_start(kPadding);
  middle->set_margin_end(kPadding);
  pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  buttons_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGap);
  buttons_->set_halign(Gtk::ALIGN_CENTER);
  buttons_->set_margin_bottom(kPadding);
  pack_start(*buttons_, Gtk::PACK_SHRINK);
  showButtons();
  show_all();
}

Gtk::Button* ShareCardDialog::pill(const std::string& label, bool filled, int width,
                                   std::function<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class("share-pill");
  b->get_style_context()->add_class(filled ? "filled" : "outline");
  b->set_size_request(width, kPillHeight);
  b->signal_clicked().connect(std::move(action));
  return b;
}

void ShareCardDialog::showButtons() {
  for (Gtk::Widget* child : buttons_->get_children()) gtk_widget_destroy(child->gobj());
  auto spawn = [this](core::Task<void> (ShareCardDialog::*action)()) {
    return [this, action] { tasks_.spawn((this->*action)()); };
  };
  if (loaded_) {
    buttons_->pack_start(*pill("关闭", false, kWideButton, [this] { close(); }), Gtk::PACK_SHRINK);
    buttons_->pack_start(
        *pill("复制分享文本", false, kWideButton, spawn(&ShareCardDialog::copyShareText)),
        Gtk::PACK_SHRINK);
    buttons_->pack_start(
        *pill("下载图片", true, kNarrowButton, spawn(&ShareCardDialog::downloadImage)),
        Gtk::PACK_SHRINK);
    buttons_->pack_start(
        *pill("分享至栎桥", true, kNarrowButton, spawn(&ShareCardDialog::shareToApp)),
        Gtk::PACK_SHRINK);
  } else {
    buttons_->pack_start(*pill("关 闭", false, kNarrowButton, [this] { close(); }),
                         Gtk::PACK_SHRINK);
    buttons_->pack_start(
        *pill("复制链接", true, kNarrowButton, spawn(&ShareCardDialog::copyShareText)),
        Gtk::PACK_SHRINK);
  }
  buttons_->show_all();
}

std::vector<std::string> ShareCardDialog::buttonLabels() const {
  std::vector<std::string> labels;
  for (Gtk::Widget* child : buttons_->get_children()) {
    if (auto* b = dynamic_cast<Gtk::Button*>(child)) labels.push_back(b->get_label());
  }
  return labels;
}

std::string ShareCardDialog::shareText() const { return text_->get_buffer()->get_text(); }

void ShareCardDialog::setShareText(const std::string& text) { text_->get_buffer()->set_text(text); }

core::Task<void> ShareCardDialog::load() {
  ShareCardServices& s = shareCardServices();
  s.showLoading();
  auto request = s.createShareLink(params_.chatId, params_.chatType, params_.name);
  const std::string body = co_await std::move(request);
  s.dismissLoading();
  const ShareAnswer answer = readShareAnswer(body, params_.name, params_.chatId, params_.chatType);
  if (answer.loaded && !loaded_) {
    loaded_ = true;
    const std::string homepage =
        homepageAddress(s.webSiteOrigin(), params_.chatId, params_.chatType, s.userId());
    card_ =
        Gtk::make_managed<ShareCard>(params_.name, params_.avatarUrl, params_.chatType, homepage);
    cardSlot_->pack_start(*card_, Gtk::PACK_SHRINK);
    card_->show_all();
    showButtons();
  }
  if (answer.text) setShareText(*answer.text);
}

void ShareCardDialog::close() {
  if (close_) close_();
}

core::Task<void> ShareCardDialog::copyShareText() {
  auto copying = copyText(shareText());
  co_await std::move(copying);
  shareCardServices().toast("复制成功", kToastDuration);
}

core::Task<void> ShareCardDialog::downloadImage() {
  if (!card_) co_return;
  std::vector<std::uint8_t> png;
  try {
    png = captureWidgetPng(*card_, kShareCaptureScale);
  } catch (const std::exception& e) {
    core::appLog(std::string("captureImage error:") + e.what());
  }
  if (png.empty()) co_return;
  // The bytes are PNG, so the name says .png (the card was once saved as .jpg).
  auto saving = saveFile(compactUuid(), std::move(png), "png", "image/png");
  const SaveResult result = co_await std::move(saving);
  shareCardServices().toast(result.ok ? kSavedToast : kFileErrorToast, kToastDuration);
}

core::Task<void> ShareCardDialog::shareToApp() {
  ShareCardServices& s = shareCardServices();
  s.removeAllToasts();
  auto forward = s.openForwardDialog(params_.chatId, params_.chatType);
  const bool shared = co_await std::move(forward);
  if (shared) close();
}

std::shared_ptr<DialogRoute> showShareCardDialog(Gtk::Widget& context, ShareCardParams params) {
  return pushDialog(
      context,
      [params](DialogRoute& route) -> Gtk::Widget* {
        std::weak_ptr<DialogRoute> weak = route.shared_from_this();
        return Gtk::make_managed<ShareCardDialog>(params, [weak] {
          if (auto r = weak.lock()) r->pop();
        });
      },
      ModalOptions{.barrierDismissible = true, .maxWidth = kShareDialogWidth});
}

}  // namespace ui
