/*
 * Puts three switches over the message notice settings and keeps both sides in step. Settings
 * reach the switches through redraw, once when the dialog is built and again whenever the notifier
 * reports a change. A flip goes the other way: flipped copies the notifier's current state,
 * changes one field and saves the result. The redrawing_ flag keeps the first path from setting
 * off the second.
 */
#include "features/me/views/message_sound_dialog.h"

#include <gtkmm/label.h>

#include "core/state/container.h"
#include "features/me/views/settings_dialogs_css.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kSoundTitleGap = 16;
constexpr const char* kSoundRowLabels[] = {"用户消息", "群聊消息", "机器人消息"};

// Position i must mean the same kind here, in kSoundRowLabels and in the header's accessors. The
// pointer leads into the caller's object, so it is good only while that object lives.
bool* soundField(MessageNoticeSettings& settings, std::size_t index) {
  switch (index) {
    case 0:
      return &settings.userMessages;
    case 1:
      return &settings.groupMessages;
    default:
      return &settings.botMessages;
  }
}

}  // namespace

MessageSoundDialog::MessageSoundDialog(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), notice_(container.get(messageNoticeProvider)) {
  ensureSettingsDialogsCss();
  get_style_context()->add_class("settings-small-dialog");
  set_size_request(kMessageSoundDialogSize, kMessageSoundDialogSize);

  auto* title = Gtk::make_managed<Gtk::Label>("消息提示音");
  title->get_style_context()->add_class("settings-small-title");
  title->set_halign(Gtk::ALIGN_START);
  title->set_margin_bottom(kSoundTitleGap);
  pack_start(*title, Gtk::PACK_SHRINK);

  for (std::size_t i = 0; i < switches_.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->get_style_context()->add_class("settings-small-row");
    auto* label = Gtk::make_managed<Gtk::Label>(kSoundRowLabels[i]);
    label->set_halign(Gtk::ALIGN_START);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->get_style_context()->add_class("settings-small-switch");
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->set_tooltip_text(kSoundRowLabels[i]);
    // The property signal also fires when code calls set_active, not just on a click, hence the
    // check in flipped.
    toggle->property_active().signal_changed().connect([this, i] { flipped(i); });
    row->pack_end(*toggle, Gtk::PACK_SHRINK);
    switches_[i] = toggle;
    pack_start(*row, Gtk::PACK_SHRINK);
  }

  // Comes after the loop, because redraw dereferences all three switches.
  redraw(notice_->state());
  sub_ = notice_->listen([this](const MessageNoticeSettings& s) { redraw(s); });
  show_all();
}

void MessageSoundDialog::redraw(const MessageNoticeSettings& settings) {
  redrawing_ = true;
  // A copy, since soundField needs a non-const object to point into.
  MessageNoticeSettings shown = settings;
  for (std::size_t i = 0; i < switches_.size(); ++i)
    switches_[i]->set_active(*soundField(shown, i));
  redrawing_ = false;
}

void MessageSoundDialog::flipped(std::size_t index) {
  if (redrawing_) return;
  // Starting from the full state keeps the other two fields: flipping switch 1 changes
  // groupMessages alone.
  MessageNoticeSettings next = notice_->state();
  *soundField(next, index) = switches_[index]->get_active();
  notice_->saveMessageNotice(next);
}

std::shared_ptr<ui::DialogRoute> showMessageSoundDialog(Gtk::Widget& context,
                                                        core::Container& container) {
  return ui::pushDialog(context,
                        [&container](ui::DialogRoute&) -> Gtk::Widget* {
                          return Gtk::make_managed<MessageSoundDialog>(container);
                        },
                        {.barrierDismissible = true,
                         .maxWidth = kMessageSoundDialogSize,
                         .maxHeight = kMessageSoundDialogSize});
}

}  // namespace me
