/*
 * Gives the small group setting dialogs a common stylesheet, card and button row, and a way to
 * finish a save that does not depend on the dialog. groupDialogCard registers the stylesheet
 * itself, so a dialog that starts from the card needs no separate call. A save task goes to
 * finishGroupSave with a weak token of the dialog's life, and the result callback runs only if
 * that token still has an owner when the save ends. The sheet also holds the classes of the side
 * page header.
 */
#include "features/groups/views/group_dialog_parts.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <utility>

#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"

namespace groups {

namespace {

constexpr int kGroupDialogButtonGap = 24;

// The entry and the combo repeat their rules for states such as :backdrop, because a theme's rule
// for a state is more specific than a plain one and would bring its own background back.
std::string groupSettingsCss(const ui::AppPalette&) {
  std::string css =
      ".group-dialog-card { background-color: @surface; border-radius: 16px;"
      " padding: 20px 22px; }\n"
      ".group-dialog-field { border: 1px solid @border; border-radius: 8px; }\n"
      ".group-dialog-field textview, .group-dialog-field textview text {"
      " font-size: 14px; background-color: transparent; color: @textPrimary; }\n"
      // The box draws the field; the entry inside draws nothing of its own.
      ".group-dialog-entry-box { background-color: @surface; border: 1px solid @border;"
      " border-radius: 8px; padding: 0 4px; min-height: 40px; }\n"
      ".group-dialog-entry-box entry, .group-dialog-entry-box entry:focus,"
      " .group-dialog-entry-box entry:backdrop { background: none; border: none;"
      " box-shadow: none; color: @textPrimary; font-size: 14px; min-height: 38px; }\n"
      ".group-dialog-combo button, .group-dialog-combo button:backdrop,"
      " .group-dialog-combo button:hover { background-image: none; box-shadow: none;"
      " background-color: @surface; color: @textPrimary; border: 1px solid @border;"
      " border-radius: 8px; min-height: 36px; }\n"
      ".group-dialog-combo cellview { color: @textPrimary; }\n";
  // The checked mark drops background-image, since a theme's image would cover the primary colour
  // beneath it.
  css +=
      ".group-dialog-label { font-size: 12px; color: @textTertiary; }\n"
      ".group-dialog-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
      ".msg-type-row { padding: 6px 4px; }\n"
      ".msg-type-row check:checked { background-image: none; background-color: @primary;"
      " border-color: @primary; color: @surface; }\n"
      ".group-side-page { background-color: @surface; }\n"
      ".group-side-header { padding: 12px 12px 8px 4px; }\n"
      ".group-side-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n"
      "button.group-side-back { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; }\n";
  return css;
}

// All three parameters are taken by value: the coroutine runs on after its caller has returned, so
// references could dangle.
core::Task<void> runGroupSaveToEnd(core::Task<bool> save, std::weak_ptr<bool> alive,
                                   std::function<void(bool)> done) {
  const bool accepted = co_await std::move(save);
  // The token is tested after the wait, because the dialog can close while the save runs. An empty
  // done is allowed, and if the save throws, done is not called.
  if (alive.lock() && done) done(accepted);
}

}  // namespace

void addGroupSettingsCss() {
  ui::ensureDialogCss();
  ui::ensureKitCss("group-settings", groupSettingsCss);
}

Gtk::Box* groupDialogCard(int width, int height) {
  addGroupSettingsCss();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  card->get_style_context()->add_class("group-dialog-card");
  // A size request is a minimum, so larger content makes the card grow past it.
  card->set_size_request(width, height);
  return card;
}

// The save button does not close the route; the dialog stays until the caller's save closes it.
Gtk::Box* groupDialogButtons(ui::DialogRoute& route, const std::string& saveLabel,
                             std::function<void()> save) {
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGroupDialogButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_valign(Gtk::ALIGN_END);
  buttons->pack_start(*ui::pill("关 闭", "pill-cancel", ui::popWith(route)), Gtk::PACK_SHRINK);
  buttons->pack_start(*ui::pill(saveLabel, "pill-confirm", std::move(save)), Gtk::PACK_SHRINK);
  return buttons;
}

void finishGroupSave(core::Task<bool> save, std::weak_ptr<bool> alive,
                     std::function<void(bool)> done) {
  // Detached because a task owned by the dialog would be tied to the dialog's life.
  runGroupSaveToEnd(std::move(save), std::move(alive), std::move(done)).detach();
}

}  // namespace groups
