/*
 * Supplies the look and the small widgets shared by the bot views beside a group chat. The
 * stylesheet is one string joined from three blocks, for the bot list, the permission dialog and
 * the instruction rows, and it is registered under a single key. The two builders return managed
 * widgets that carry class names but no styling of their own, so they look right only once
 * addGroupBotsCss has run. Nothing here keeps state between calls.
 */
#include "features/groups/views/group_bots_parts.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <utility>

#include "features/groups/views/group_dialog_parts.h"
#include "ui/common/kit_css.h"

namespace groups {

namespace {

// The palette goes unread because colours are written as @names, such as @danger. The flat buttons
// clear background-image, border and box-shadow together, since a theme may draw its button face
// with any of the three.
std::string groupBotsCss(const ui::AppPalette&) {
  std::string css =
      ".group-bot-row-line { padding: 8px 4px 8px 12px; }\n"
      ".group-bot-name { font-size: 14px; color: @textPrimary; }\n"
      ".group-bot-status { font-size: 12px; color: @textHint; }\n"
      ".group-bot-status.alert { color: @danger; }\n"
      "button.group-bot-action { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; padding: 4px; min-width: 0; min-height: 0; }\n"
      "button.group-bot-action:hover { background-color: @hoverBackground; }\n"
      "button.group-bot-action image { color: @textSecondary; }\n"
      "button.group-bot-remove image { color: @danger; }\n"
      "button.group-bot-invite { background-image: none; background-color: transparent;"
      " border: 1px dashed @border; box-shadow: none; color: @primary; margin: 4px 12px;"
      " border-radius: 8px; min-height: 36px; }\n"
      "button.group-bot-placeholder { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; color: @textHint; margin: 12px; }\n";
  // The saving bar sets its minimum height on both trough and progress: GTK sizes the two nodes
  // separately, and a larger theme minimum on either would keep the bar thick.
  css +=
      ".group-perm-dialog { background-color: @surface; border-radius: 12px; }\n"
      ".group-perm-header { padding: 14px 12px 10px 20px; }\n"
      ".group-perm-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
      ".group-perm-row { padding: 10px 20px; }\n"
      ".group-perm-name { font-size: 14px; color: @textPrimary; }\n"
      ".group-perm-desc { font-size: 12px; color: @textHint; }\n"
      ".group-perm-error { font-size: 13px; color: @danger; margin: 20px; }\n"
      ".group-perm-saving trough { min-height: 2px; }\n"
      ".group-perm-saving progress { min-height: 2px; background-color: @primary; }\n";
  // The permission label resets font-weight because it sits inside a button and would otherwise
  // inherit the weight a theme gives to button text.
  css +=
      ".group-instr-row { padding: 8px 12px 8px 8px; }\n"
      ".group-instr-handle { padding: 4px 6px; color: @textHint; }\n"
      ".group-instr-name { font-size: 14px; color: @textPrimary; }\n"
      ".group-instr-bot { font-size: 12px; color: @textHint; }\n"
      ".group-instr-auth { font-size: 13px; font-weight: normal; color: @textSecondary; }\n"
      "button.group-instr-auth-button { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; padding: 2px 4px; }\n"
      "button.group-instr-auth-button:hover { background-color: @hoverBackground; }\n"
      ".group-instr-auth-dialog { background-color: @surface; border-radius: 12px;"
      " padding: 20px; }\n"
      ".group-instr-auth-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
      "button.group-instr-auth-choice { background-image: none; background-color: @background;"
      " border: 1px solid @border; box-shadow: none; border-radius: 8px; color: @textPrimary;"
      " padding: 4px 12px; }\n"
      "button.group-instr-auth-choice.current { border-color: @primary; color: @primary; }\n";
  return css;
}

}  // namespace

// The settings sheet is needed too: group-side-header, group-side-back and group-side-title have
// their rules there and not in groupBotsCss.
void addGroupBotsCss() {
  addGroupSettingsCss();
  ui::ensureKitCss("group-bots", groupBotsCss);
}

Gtk::Box* groupSideHeader(const std::string& title, std::function<void()> onBack) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  header->get_style_context()->add_class("group-side-header");
  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->get_style_context()->add_class("group-side-back");
  // The button shows only an icon, so a screen reader needs this name to announce it.
  back->get_accessible()->set_name("返回");
  back->set_tooltip_text("返回");
  // The connection keeps the callback as long as the button lives, so whatever onBack captures by
  // pointer must last as long as the header.
  back->signal_clicked().connect(std::move(onBack));
  header->pack_start(*back, Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("group-side-title");
  header->pack_start(*label, Gtk::PACK_SHRINK);
  return header;
}

// cssClass may be null for the plain look; otherwise it is added beside group-bot-action, as with
// group-bot-remove, which only recolours the icon.
Gtk::Button* groupBotsIconButton(const char* icon, const std::string& text, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  // Without this the desktop's setting for images in buttons could hide the icon and leave the
  // button blank.
  button->set_always_show_image(true);
  button->set_tooltip_text(text);
  button->get_accessible()->set_name(text);
  button->get_style_context()->add_class("group-bot-action");
  if (cssClass) button->get_style_context()->add_class(cssClass);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace groups
