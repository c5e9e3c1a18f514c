/*
 * Lets the user change the nickname in a dialog. The constructor builds the field with its counter
 * and starts prefill, which puts in the current name when the service answers. Enter and the
 * confirm button both lead through save to runSave, which sends the name, updates the local user
 * and closes the dialog. A refused or failed edit leaves it open with a toast, so the user can try
 * again.
 */
#include "features/account/views/nickname_edit_dialog.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/text/plain_text.h"
#include "features/account/api.h"
#include "features/account/avatar_upload.h"
#include "features/account/medals.h"
#include "features/account/profile_api.h"
#include "features/account/profile_values.h"
#include "features/account/views/profile_css.h"
#include "ui/dialogs/edit_dialog.h"

namespace account {

namespace {

constexpr int kNicknameCardPadding = 20;
constexpr int kNicknameColumnSpacing = 16;
constexpr int kButtonSpacing = 12;
constexpr const char* kTooLong = "昵称过长";

}  // namespace

// route must already be held by a shared_ptr, or weak_from_this gives an empty pointer and the
// dialog can't close itself after a save.
NicknameEditDialog::NicknameEditDialog(ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kNicknameColumnSpacing), route_(route.weak_from_this()) {
  addProfileCss();
  refreshTaskInfo();

  auto* fieldBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  fieldBox->get_style_context()->add_class("nickname-field-box");
  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_has_frame(false);
  field_->set_placeholder_text("请输入昵称");
  // GTK counts characters here, while runSave checks the UTF-16 length, where an emoji can take
  // two units; a name that fits the entry can still be refused there.
  field_->set_max_length(static_cast<int>(kNicknameMaxLength));
  field_->signal_changed().connect([this] { updateCounter(); });
  field_->signal_activate().connect([this] { save(); });
  fieldBox->pack_start(*field_, true, true);
  counter_ = Gtk::make_managed<Gtk::Label>();
  counter_->get_style_context()->add_class("nickname-counter");
  fieldBox->pack_start(*counter_, false, false);
  pack_start(*fieldBox, false, false);
  updateCounter();

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kButtonSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)), false,
                      false);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>(
                          "保存昵称", [this] { save(); }, "object-select-symbolic"),
                      false, false);
  pack_end(*buttons, false, false);

  tasks_.spawn(prefill());
}

void NicknameEditDialog::updateCounter() {
  counter_->set_text(std::to_string(field_->get_text_length()) + "/" +
                     std::to_string(kNicknameMaxLength));
}

// Setting the text emits changed, so the counter follows. On failure the error is only logged and
// the field stays usable.
core::Task<void> NicknameEditDialog::prefill() {
  try {
    auto request = getUserInfo();
    proto::UserInfoResponse answer = co_await std::move(request);
    field_->set_text(answer.user().nickname());
    field_->set_position(-1);
  } catch (const std::exception& e) {
    core::appLog(e.what());
  }
}

void NicknameEditDialog::save() { tasks_.spawn(runSave()); }

core::Task<void> NicknameEditDialog::runSave() {
  const std::string nickname = field_->get_text();
  if (core::utf16Length(nickname) > kNicknameMaxLength) {
    app::showToast(kTooLong);
    co_return;
  }
  app::showLoading();
  // Asked for before the edit is sent, so this edit isn't in the number; 0 selects the reward
  // notice below.
  auto counting = editCount("nicknameEditNumber");
  const std::int64_t count = co_await std::move(counting);
  std::optional<proto::UserEditResponse> answer;
  try {
    auto request = editNickname(nickname);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(e.what());
  }
  // Stands after the catch, so the loading sign goes away both after an answer and after an
  // exception from the edit.
  app::closeLoading();
  if (!answer) {
    app::showToast(kNetworkError);
    co_return;
  }
  if (answer->header().code() != proto::CS_SUCCESS) {
    app::showToast(answer->header().message());
    co_return;
  }
  if (count == 0) {
    showRewardNotice(kNicknameReward);
  } else {
    app::showToast(kChangeDone);
  }
  // The local user gets the new name at once, without waiting for the refreshes started below.
  core::currentUser.set_nickname(nickname);
  loadMyMedals();
  refreshCurrentUser();
  refreshTaskInfo();
  // Last, because closing the route can destroy this dialog and its members.
  if (auto route = route_.lock()) route->pop();
}

// The content is built inside the callback because the dialog and its frame need the route.
std::shared_ptr<ui::DialogRoute> openNicknameEditDialog(Gtk::Widget& context) {
  return ui::pushEditDialog(context, kNicknameDialogWidth, std::nullopt, [](ui::DialogRoute& r) {
    auto* dialog = Gtk::make_managed<NicknameEditDialog>(r);
    auto* card = Gtk::make_managed<ui::EditDialogCard>(*dialog, kNicknameCardPadding);
    return Gtk::make_managed<ui::EditDialogFrame>(
        r, "修改昵称", "换一个更有记忆点的名字，让会话列表更有你的气质。", *card,
        "document-edit-symbolic");
  });
}

}  // namespace account
