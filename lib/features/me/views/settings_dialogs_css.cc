/*
 * Assembles the style rules for the small settings dialogs as one string and registers them under
 * a single key. Dialogs call ensureSettingsDialogsCss before using the classes. Most colours are
 * theme names, so the rules themselves are the same for each palette.
 */
#include "features/me/views/settings_dialogs_css.h"

#include <string>

#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace me {

namespace {

// The palette goes unused because GTK resolves names such as @primary itself.
std::string settingsDialogsCss(const ui::AppPalette&) {
  std::string css;
  css +=
      ".settings-small-dialog { background-color: @dialogSurface; border-radius: 12px;"
      " border: 1px solid @dialogBorder; padding: 20px; }\n";
  css += ".settings-small-title { font-size: 16px; font-weight: 600; color: @textHeading; }\n";
  css += ".teen-title { font-size: 18px; font-weight: 600; color: @textHeading; }\n";
  css += ".settings-small-row { padding: 10px 4px; border-bottom: 1px solid @separator; }\n";
  css += ".settings-small-row label { font-size: 14px; color: @textPrimary; }\n";
  // A switch drawn at 0.7 of its usual size.
  css +=
      "switch.settings-small-switch { min-width: 34px; min-height: 18px; font-size: 0;"
      " background-image: none; background-color: @progressTrack; border-color: @border; }\n";
  // Sets the border colour too, so the outline of a switched-on control does not keep the neutral
  // @border.
  css +=
      "switch.settings-small-switch:checked { background-color: @primary;"
      " border-color: @primary; }\n";
  // Clearing background-image matters here and in the rules above: an image from the theme would
  // cover the background colour.
  css +=
      "switch.settings-small-switch slider { min-width: 16px; min-height: 16px;"
      " background-image: none; background-color: #FFFFFF; border: 1px solid @border; }\n";
  // The zero minimum sizes lift the theme's lower limits for buttons, so the icon and 2 pixels of
  // padding determine the size.
  css +=
      "button.settings-close-icon { background: none; border: none; box-shadow: none;"
      " padding: 2px; min-height: 0; min-width: 0; color: @sheetSubtitle; }\n";
  css += "button.settings-close-icon:hover { background-color: @hoverBackground; }\n";
  css += ".teen-text { font-size: 14px; color: @textSecondary; }\n";
  css += ".teen-field-label { font-size: 13px; color: @textMuted; }\n";
  css +=
      "entry.teen-password-field { font-size: 16px; border-radius: 8px; min-height: 38px;"
      " border: 1px solid @inputBorder; background-color: @inputBackground; background-image: none;"
      " color: @inputText; box-shadow: none; transition: none; }\n";
  // Only the colour changes on focus; the width stays at 1px, so the field does not shift.
  css += "entry.teen-password-field:focus { border-color: @primary; }\n";
  css += ".teen-password-error { font-size: 12px; color: @danger; }\n";
  // Written-out colours, the same in light and dark themes. The radius of 20 is half the button's
  // height of 40, which rounds the ends fully.
  css +=
      "button.teen-mode-button { border: none; border-radius: 20px; box-shadow: none;"
      " background-image: linear-gradient(to right, #A78BFA, #8B5CF6); }\n";
  // The hover gradient starts with the colour the normal one ends with, so the button darkens.
  css +=
      "button.teen-mode-button:hover { background-image: linear-gradient(to right, #8B5CF6,"
      " #7C3AED); }\n";
  css += "button.teen-mode-button label { color: #FFFFFF; font-size: 15px; }\n";
  return css;
}

}  // namespace

void ensureSettingsDialogsCss() { ui::ensureKitCss("me-settings-dialogs", settingsDialogsCss); }

}  // namespace me
