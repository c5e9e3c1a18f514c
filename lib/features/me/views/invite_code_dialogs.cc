/*
 * Builds the two small code dialogs and runs their requests. The base class makes the field, the
 * buttons and the click handler; each subclass supplies confirm(), which sends the code, shows the
 * outcome and closes what should close. A request is detached from the dialog and can outlive it,
 * so it works on its own copies: the code, weak routes and a shared running flag.
 */
#include "features/me/views/invite_code_dialogs.h"

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "features/account/medals.h"
#include "features/me/api.h"
#include "features/me/invitation.h"
#include "features/me/views/invite_css.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kInviteFieldHeight = 45;
constexpr int kInviteFieldSide = 20;
constexpr int kInviteFieldBottom = 30;
constexpr int kInviteDialogTop = 30;
constexpr int kInviteButtonWidth = 106;
constexpr int kInviteButtonHeight = 34;

// The answer of a code request, or none when it failed without one.
template <class Request>
core::Task<std::optional<InviteCodeAnswer>> inviteCodeRequest(Request request) {
  // Only a failed request becomes nullopt. Decoding stays outside the try, so an exception from it
  // would go on to the caller.
  std::string body;
  try {
    body = co_await std::move(request);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  co_return decodeInviteCodeAnswer(body);
}

void toastRefusal(const InviteCodeAnswer& answer) {
  if (answer.msg && !answer.msg->empty()) app::showToast(*answer.msg);
}

}  // namespace

Gtk::Entry* buildInviteCodeField() {
  ensureInviteCss();
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->get_style_context()->add_class("invite-code-field");
  field->set_placeholder_text("请输入邀请码");
  field->set_size_request(-1, kInviteFieldHeight);
  field->set_margin_start(kInviteFieldSide);
  field->set_margin_end(kInviteFieldSide);
  field->set_margin_bottom(kInviteFieldBottom);
  return field;
}

InviteCodeDialog::InviteCodeDialog(std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(std::move(route)) {
  ensureInviteCss();
  get_style_context()->add_class("invite-code-dialog");
  set_size_request(kInviteCodeDialogWidth, kInviteCodeDialogHeight);
  field_ = buildInviteCodeField();
  // Top margin 30, field 45, bottom margin 30 and buttons 34 add up to 139 of the dialog's height
  // of 160.
  field_->set_margin_top(kInviteDialogTop);
  pack_start(*field_, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // Two buttons of 106 need 212, which fits the width of 220.
  buttons->set_homogeneous(true);
  close_ = Gtk::make_managed<Gtk::Button>("关 闭");
  confirm_ = Gtk::make_managed<Gtk::Button>("确 定");
  close_->get_style_context()->add_class("invite-code-close");
  confirm_->get_style_context()->add_class("invite-code-confirm");
  for (Gtk::Button* b : {close_, confirm_}) {
    b->set_size_request(kInviteButtonWidth, kInviteButtonHeight);
    b->set_halign(Gtk::ALIGN_CENTER);
    buttons->pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
  }
  pack_start(*buttons, Gtk::PACK_SHRINK);
  close_->signal_clicked().connect([this] {
    if (auto route = route_.lock()) route->pop();
  });
  confirm_->signal_clicked().connect([this] {
    // One request at a time: a second success must not close more screens.
    if (*running_) return;
    *running_ = true;
    auto running = running_;
    // Values come in as parameters because a coroutine keeps those in its own frame, whereas
    // captures would vanish with the temporary lambda while the request still runs.
    [](InviteCodeDialog* dialog, std::string code, std::weak_ptr<ui::DialogRoute> self,
       std::shared_ptr<bool> flag) -> core::Task<void> {
      // Whatever confirm() throws must be stopped here, or the flag would stay true and the
      // confirm button would ignore clicks for as long as the dialog is open.
      try {
        auto work = dialog->confirm(std::move(code), std::move(self));
        co_await std::move(work);
      } catch (...) {
      }
      *flag = false;
    }(this, field_->get_text(), route_, running)
                                  .detach();
  });
  show_all();
}

ChangeInviteCodeDialog::ChangeInviteCodeDialog(std::weak_ptr<ui::DialogRoute> route,
                                               std::weak_ptr<ui::DialogRoute> centre)
    : InviteCodeDialog(std::move(route)), centre_(std::move(centre)) {}

core::Task<void> ChangeInviteCodeDialog::confirm(std::string code,
                                                 std::weak_ptr<ui::DialogRoute> self) {
  // Copied before the first co_await; afterwards the dialog, and centre_ with it, may be gone.
  auto centre = centre_;
  // The code is not moved into the request because the session still needs it after a success.
  auto request = inviteCodeRequest(changeInviteCode(code));
  const std::optional<InviteCodeAnswer> answer = co_await std::move(request);
  // No answer means the request failed: nothing is shown and the dialog stays open for another
  // try.
  if (!answer) co_return;
  if (!answer->ok) {
    toastRefusal(*answer);
    co_return;
  }
  app::showToast(kInviteDoneText);
  // The session takes the new code even when the dialog was closed meanwhile, since the change has
  // been accepted by then.
  core::currentUser.set_invitecode(code);
  account::loadMyMedals();
  // Exactly this dialog and the centre under it, and only while this dialog is still open.
  auto route = self.lock();
  if (!route || !route->isOpen()) co_return;
  route->pop();
  if (auto page = centre.lock()) page->pop();
}

EnterInviteCodeDialog::EnterInviteCodeDialog(std::weak_ptr<ui::DialogRoute> route)
    : InviteCodeDialog(std::move(route)) {}

core::Task<void> EnterInviteCodeDialog::confirm(std::string code,
                                                std::weak_ptr<ui::DialogRoute> self) {
  auto request = inviteCodeRequest(submitInviteCode(std::move(code)));
  const std::optional<InviteCodeAnswer> answer = co_await std::move(request);
  if (!answer) co_return;
  if (!answer->ok) {
    toastRefusal(*answer);
    co_return;
  }
  app::showToast(kInviteDoneText);
  // Only its own route is popped: the code entered is another person's, so the session's own code
  // and the centre stay as they are.
  if (auto route = self.lock()) route->pop();
}

namespace {

ui::ModalOptions inviteCodeModal() {
  return {.barrierDismissible = true, .maxWidth = kInviteCodeDialogWidth, .fillMaxWidth = true};
}

}  // namespace

// The centre is captured as a weak pointer, so an open dialog does not keep the centre's route
// alive.
std::shared_ptr<ui::DialogRoute> showChangeInviteCodeDialog(Gtk::Widget& context,
                                                            std::weak_ptr<ui::DialogRoute> centre) {
  return ui::pushDialog(
      context,
      [centre](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<ChangeInviteCodeDialog>(route.weak_from_this(), centre);
      },
      inviteCodeModal());
}

std::shared_ptr<ui::DialogRoute> showEnterInviteCodeDialog(Gtk::Widget& context) {
  return ui::pushDialog(
      context,
      [](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<EnterInviteCodeDialog>(route.weak_from_this());
      },
      inviteCodeModal());
}

}  // namespace me
