#include "features/account/views/avatar_edit_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "features/account/avatar_upload.h"
#include "features/account/medals.h"
#include "features/account/views/avatar_preview.h"
#include "features/account/views/profile_css.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/edit_dialog.h"

namespace account {

namespace {

constexpr int kPreviewSide = 80;
constexpr int kBoxSide = 100;
constexpr int kAvatarCardPadding = 20;
constexpr int kAvatarColumnSpacing = 14;
constexpr int kButtonSpacing = 12;
constexpr int kNoticeGap = 10;
constexpr unsigned kNoticeAnimationMs = 220;
constexpr const char* kGifExtension = ".gif";

std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

GtkWindow* toplevelOf(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  return top && top->get_is_toplevel() ? GTK_WINDOW(top->gobj()) : nullptr;
}

AvatarEditDialog::AvatarEditDialog(ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kAvatarColumnSpacing), route_(route.weak_from_this()) {
  addProfileCss();
  refreshTaskInfo();

  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("avatar-edit-box");
  box->set_size_request(kBoxSide, kBoxSide);
  preview_ = Gtk::make_managed<AvatarPreview>(kPreviewSide);
  preview_->setValue(core::currentUser.avatarurl());
  box->set_center_widget(*preview_);
  overlay->add(*box);
  auto* badge = Gtk::make_managed<Gtk::Image>();
  badge->set_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_MENU);
  badge->get_style_context()->add_class("avatar-camera-badge");
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_END);
  overlay->add_overlay(*badge);
  auto* tap = Gtk::make_managed<ui::TapArea>([this] { pick(); }, "选择头像");
  tap->add(*overlay);
  tap->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*tap, false, false);

  auto* pickButton = Gtk::make_managed<Gtk::Button>();
  pickButton->get_style_context()->add_class("avatar-pick-button");
  auto* pickRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* uploadIcon = Gtk::make_managed<Gtk::Image>();
  uploadIcon->set_from_icon_name("document-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  pickRow->pack_start(*uploadIcon, false, false);
  pickLabel_ = Gtk::make_managed<Gtk::Label>("选择头像");
  pickRow->pack_start(*pickLabel_, false, false);
  pickButton->add(*pickRow);
  pickButton->set_halign(Gtk::ALIGN_CENTER);
  pickButton->signal_clicked().connect([this] { pick(); });
  pack_start(*pickButton, false, false);

  auto* hint = Gtk::make_managed<Gtk::Label>("支持 JPG、PNG、WEBP、GIF，不超过 10MB");
  hint->get_style_context()->add_class("avatar-hint");
  pack_start(*hint, false, false);

  coinNotice_ = Gtk::make_managed<Gtk::Revealer>();
  coinNotice_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  coinNotice_->set_transition_duration(kNoticeAnimationMs);
  auto* notice = Gtk::make_managed<Gtk::Label>("设置动态头像需消耗20金币");
  notice->get_style_context()->add_class("avatar-coin-notice");
  coinNotice_->add(*notice);
  auto* noticeSlot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  noticeSlot->set_size_request(-1, kNoticeGap);
  noticeSlot->pack_start(*coinNotice_, false, false);
  pack_start(*noticeSlot, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kButtonSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)), false,
                      false);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>(
                          "保存头像", [this] { save(); }, "object-select-symbolic"),
                      false, false);
  pack_end(*buttons, false, false);
}

bool AvatarEditDialog::gifNoticeShown() const { return coinNotice_->get_reveal_child(); }

void AvatarEditDialog::pick() { tasks_.spawn(runPick()); }
void AvatarEditDialog::save() { tasks_.spawn(runSave()); }

core::Task<void> AvatarEditDialog::runPick() {
  auto picking = pickAvatarPath(toplevelOf(*this));
  std::optional<std::string> path = co_await std::move(picking);
  if (!path) co_return;
  pickedPath_ = *path;
  gif_ = lowerExtension(pickedPath_) == kGifExtension;
  showPicked();
}

void AvatarEditDialog::showPicked() {
  preview_->setValue(pickedPath_);
  pickLabel_->set_text(pickedPath_.empty() ? "选择头像" : "重新选择");
  coinNotice_->set_reveal_child(gif_ && core::currentUser.isvip() == kGifAvatarVip);
}

core::Task<void> AvatarEditDialog::runSave() {
  if (pickedPath_.empty()) co_return;
  auto counting = editCount("avatarEditNumber");
  const std::int64_t count = co_await std::move(counting);
  auto changing = changeAvatar(pickedPath_);
  AvatarChange change = co_await std::move(changing);
  if (!change.ok) co_return;
  if (count == 0) {
    showRewardNotice(kAvatarReward);
  } else {
    app::showToast(kChangeDone);
  }
  loadMyMedals();
  refreshCurrentUser();
  refreshTaskInfo();
  if (auto route = route_.lock()) route->pop();
}

std::shared_ptr<ui::DialogRoute> openAvatarEditDialog(Gtk::Widget& context) {
  return ui::pushEditDialog(context, kAvatarDialogWidth, std::nullopt, [](ui::DialogRoute& r) {
    auto* dialog = Gtk::make_managed<AvatarEditDialog>(r);
    auto* card = Gtk::make_managed<ui::EditDialogCard>(*dialog, kAvatarCardPadding);
    return Gtk::make_managed<ui::EditDialogFrame>(r, "修改头像", "上传一张更有辨识度的头像", *card,
                                                  "camera-photo-symbolic");
  });
}

}  // namespace account
