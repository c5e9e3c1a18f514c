/*
 * Turns a group's restriction text into checkboxes and the choices back into text. The constructor
 * parses the text into entries_, each box writes its state to the entry at its own index, and save
 * builds the new text from those entries and the original restriction. The base class runs the
 * request and is handed what to do afterwards.
 */
#include "features/groups/views/msg_type_limit_dialog.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <utility>

#include "app/toast/toast.h"
#include "features/groups/views/group_dialog_parts.h"
#include "ui/dialogs/dialog_host.h"

namespace groups {

// entries_ is parsed from the member restriction_, as the parameter has been moved from by then.
// This relies on the header declaring restriction_ before entries_, since members are initialised
// in declaration order.
MsgTypeLimitDialog::MsgTypeLimitDialog(ui::DialogRoute& route, core::Container& container,
                                       std::string groupId, std::string restriction)
    : GroupPropertyDialog(route, container, std::move(groupId), 0),
      restriction_(std::move(restriction)),
      entries_(initMsgTypeEntries(restriction_)) {
  Gtk::Box* card = groupDialogCard(kMsgTypeDialogWidth, kMsgTypeDialogHeight);
  auto* title = Gtk::make_managed<Gtk::Label>("消息类型限制");
  title->get_style_context()->add_class("group-dialog-title");
  title->set_halign(Gtk::ALIGN_START);
  card->pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = Gtk::make_managed<Gtk::Label>("请选择允许发送的消息类型");
  hint->get_style_context()->add_class("group-dialog-label");
  hint->set_halign(Gtk::ALIGN_START);
  card->pack_start(*hint, Gtk::PACK_SHRINK);

  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // checks_[i] belongs to entries_[i], and the toggle handler keeps the index, so entries_ must
  // not be reordered or shortened while the dialog lives.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* check = Gtk::make_managed<Gtk::CheckButton>(entries_[i].name);
    check->get_style_context()->add_class("msg-type-row");
    // Set before the handler is connected, so the initial state doesn't count as a toggle.
    check->set_active(entries_[i].selected);
    check->signal_toggled().connect([this, i, check] { entries_[i].selected = check->get_active(); });
    checks_.push_back(check);
    rows->pack_start(*check, Gtk::PACK_SHRINK);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the rows' width counts towards the dialog's, and only a long list
  // scrolls.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*rows);
  card->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  card->pack_end(*groupDialogButtons(route, "保 存", [this] { save(); }), Gtk::PACK_SHRINK);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

std::shared_ptr<ui::DialogRoute> MsgTypeLimitDialog::show(Gtk::Widget& context,
                                                          core::Container& container,
                                                          const std::string& groupId,
                                                          const std::string& restriction) {
  ui::ModalOptions options;
  options.maxWidth = kMsgTypeDialogWidth;
  options.fillMaxWidth = false;
  // The builder holds the arguments by reference, so it has to run before show returns.
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& r) {
        return Gtk::make_managed<MsgTypeLimitDialog>(r, container, groupId, restriction);
      },
      options);
}

Gtk::CheckButton* MsgTypeLimitDialog::checkOf(const std::string& name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == name) return checks_[i];
  }
  return nullptr;
}

void MsgTypeLimitDialog::save() {
  // restriction_ stays as it was when the dialog opened, so saving again after a refusal starts
  // from the same text with the current choices.
  const std::string text = msgTypeLimitText(entries_, restriction_);
  startSave(saveMsgTypeLimit(container_, chatId_, text), [this] {
    closeDialog();
    app::showToast(kSettingSaved);
  });
}

}  // namespace groups
