/*
 * Builds the search dialog for a new contact and runs its lookup. The active toggle sets kind_ and
 * the entry's hint, and the search button starts a task with the kind and text as they stand at
 * the click. A refusal shows a toast and an exception is only logged, both leaving the dialog
 * open; otherwise the route is popped and the info page opens over the same window.
 */
#include "features/contacts/pages/add_friend_dialog.h"

#include <gtkmm/buttonbox.h>

#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/contacts/pages/add_friend_info_page.h"
#include "features/contacts/pages/add_target.h"
#include "features/contacts/pages/contacts_pages_css.h"
#include "ui/dialogs/edit_dialog.h"

namespace contacts {

namespace {

constexpr int kAddDialogSpacing = 14;
constexpr int kAddCardPadding = 18;
// Indexed by toggle position, in step with kKindHints and with the kind number, which is the index
// plus one. A further kind needs both arrays, kinds_ and the loops over 3 extended.
constexpr const char* kKindLabels[] = {"好友", "群聊", "机器人"};
constexpr const char* kKindHints[] = {"请输入用户ID", "请输入群ID、群口令", "请输入机器人ID"};

}  // namespace

AddFriendDialog::AddFriendDialog(core::Container& container, ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kAddDialogSpacing),
      container_(container),
      route_(route.weak_from_this()) {
  addContactsPagesCss();
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kAddDialogSpacing);
  auto* toggle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  toggle->get_style_context()->add_class("linked");
  toggle->get_style_context()->add_class("add-kind-toggle");
  toggle->set_halign(Gtk::ALIGN_START);
  for (int i = 0; i < 3; ++i) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>(kKindLabels[i]);
    button->signal_toggled().connect([this, i] {
      // set_active emits toggled as well, so without this test selectKind would call itself again
      // for the buttons it changes.
      if (!selecting_) selectKind(i);
    });
    toggle->pack_start(*button, Gtk::PACK_SHRINK);
    kinds_[i] = button;
  }
  form->pack_start(*toggle, Gtk::PACK_SHRINK);
  idField_.set_activates_default(false);
  form->pack_start(idField_, Gtk::PACK_SHRINK);
  auto* card = Gtk::make_managed<ui::EditDialogCard>(*form, kAddCardPadding);
  pack_start(*card, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kAddDialogSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogCancelButton>(ui::popWith(route)),
                      Gtk::PACK_SHRINK);
  buttons->pack_start(*Gtk::make_managed<ui::EditDialogConfirmButton>(
                          "搜索", [this] { lookupAddTarget(); }, "system-search-symbolic"),
                      Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  selectKind(0);
  show_all();
}

void AddFriendDialog::selectKind(int index) {
  selecting_ = true;
  // A click on the active toggle switches it off first; this loop switches it on again, so one
  // kind stays chosen.
  for (int i = 0; i < 3; ++i) kinds_[i]->set_active(i == index);
  selecting_ = false;
  // Index 0 gives kind 1 and index 2 gives kind 3. Nothing checks the range, so index must be 0 to
  // 2, as for the arrays.
  kind_ = static_cast<proto::ChatType>(index + 1);
  idField_.set_placeholder_text(kKindHints[index]);
}

void AddFriendDialog::lookupAddTarget() {
  // A new search replaces the one still running, so an older answer does not open a page.
  tasks_.cancelAll();
  tasks_.spawn(runLookup(kind_, idField_.get_text()));
}

core::Task<void> AddFriendDialog::runLookup(proto::ChatType kind, std::string text) {
  AddTargetLookup found;
  try {
    auto lookup = contacts::lookupAddTarget(kind, text);
    found = co_await std::move(lookup);
  } catch (const std::exception& e) {
    core::appLog(std::string("[contacts] add lookup failed: ") + e.what());
    co_return;
  }
  if (found.refused) {
    app::showToast(found.message);
    co_return;
  }
  // The window and container are put in locals because popping the route may destroy this dialog
  // and its members.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  core::Container& container = container_;
  if (auto route = route_.lock()) route->pop();
  if (window) showAddFriendInfoPage(container, *window, kind, text, std::move(found.info));
}

void showAddFriendDialog(core::Container& container, Gtk::Widget& context) {
  ui::pushEditDialog(
      context, kAddFriendDialogWidth, std::nullopt, [&container](ui::DialogRoute& route) {
        auto* body = Gtk::make_managed<AddFriendDialog>(container, route);
        return Gtk::make_managed<ui::EditDialogFrame>(
            route, "添加好友", "输入用户、群或机器人的 ID", *body, "contact-new-symbolic");
      });
}

}  // namespace contacts
