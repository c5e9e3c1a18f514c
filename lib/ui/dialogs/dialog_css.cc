#include "ui/dialogs/dialog_css.h"

#include <string>

#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_types.h"

namespace ui {

namespace {

std::string dialogCss(const AppPalette&) {
  // Flat buttons: the toolkit theme's gradients, borders and shadows are removed.
  const std::string flat =
      "border: none; box-shadow: none; background-image: none; text-shadow: none; "
      "-gtk-icon-shadow: none; outline-color: alpha(currentColor, 0.3);";
  std::string css;
  // Text inside dialogs that names no colour of its own.
  css += ".dialog-layer { color: @textPrimary; }\n";
  css +=
      ".app-dialog-shell { background-color: @surface; border-radius: 12px;"
      " box-shadow: 0 8px 24px rgba(0,0,0,0.18); padding: 24px; }\n";
  css += ".app-dialog-tile { min-width: 36px; min-height: 36px; border-radius: 10px; }\n";
  css += ".app-dialog-tile.accent-none { background-color: @primarySoft; color: @primary; }\n";
  css +=
      ".app-dialog-tile.accent-primary { background-color: alpha(@primary, 0.1);"
      " color: @primary; }\n";
  const struct {
    const char* name;
    Argb color;
  } accents[] = {
      {"success", kVariantSuccess}, {"warning", kVariantWarning}, {"danger", kVariantDanger}};
  for (const auto& a : accents) {
    css += std::string(".app-dialog-tile.accent-") + a.name +
           " { background-color: " + cssColor(withOpacity(a.color, 0.1)) +
           "; color: " + cssColor(a.color) + "; }\n";
  }
  css += ".app-dialog-title { font-weight: 600; font-size: 16px; color: @textPrimary; }\n";
  css += ".app-dialog-message { font-size: 14px; color: @textTertiary; }\n";

  css +=
      "button.app-dialog-button { min-width: 100px; min-height: 36px; padding: 0 12px;"
      " border-radius: 8px; font-size: 14px; " +
      flat + " background-color: @background; color: @textTertiary; font-weight: 500; }\n";
  css += "button.app-dialog-button:hover { background-color: shade(@background, 0.96); }\n";
  css +=
      "button.app-dialog-button.primary { background-color: @primary; color: @surface;"
      " font-weight: 600; }\n";
  css += "button.app-dialog-button.primary:hover { background-color: shade(@primary, 1.08); }\n";
  css +=
      "button.app-dialog-button.danger { background-color: @danger; color: @surface;"
      " font-weight: 600; }\n";
  css += "button.app-dialog-button.danger:hover { background-color: shade(@danger, 1.08); }\n";
  css += "button.app-dialog-button.standalone.primary { color: #FFFFFF; }\n";

  // The edit dialog frame.
  css +=
      ".edit-dialog-frame { background-color: @dialogSurface; border: 1px solid @dialogBorder;"
      " border-radius: 16px; box-shadow: 0 10px 30px @dialogShadow; }\n";
  css +=
      ".edit-dialog-header { background-color: @sheetHeader; border-radius: 16px 16px 0 0;"
      " padding: 16px 20px; border-bottom: 1px solid @dialogBorder; }\n";
  css +=
      ".edit-dialog-icon-tile { background-color: @sheetIconTile; color: @primary;"
      " min-width: 40px; min-height: 40px; border-radius: 10px; }\n";
  css += ".edit-dialog-title { color: @sheetTitle; font-size: 16px; font-weight: 600; }\n";
  css += ".edit-dialog-subtitle { color: @sheetSubtitle; font-size: 12px; }\n";
  css += "button.edit-dialog-close { " + flat +
         " background-color: @sheetCloseButton; color: @sheetSubtitle; border-radius: 8px;"
         " min-width: 32px; min-height: 32px; padding: 0; }\n";
  css += ".edit-dialog-body { padding: 20px; }\n";
  css += "button.edit-dialog-confirm { " + flat +
         " background-color: @primary; color: #FFFFFF; border-radius: 10px; min-width: 110px;"
         " min-height: 42px; padding: 0 16px; font-size: 14px; font-weight: 600; }\n";
  css += "button.edit-dialog-confirm:hover { background-color: shade(@primary, 1.08); }\n";
  css += "button.edit-dialog-cancel { " + flat +
         " background-color: @secondaryButton; color: @primary; border: 1px solid"
         " @secondaryButtonBorder; border-radius: 10px; min-width: 100px; min-height: 42px;"
         " padding: 0 16px; font-size: 14px; font-weight: 500; }\n";
  css +=
      ".edit-dialog-card { background-color: @avatarRing; border: 1px solid @inputBorder;"
      " border-radius: 12px; box-shadow: 0 2px 8px @shadowSoft; }\n";

  // The small confirm family and the simple confirm card.
  css +=
      ".small-confirm-card { background-color: @surface; border-radius: 16px;"
      " padding: 24px 20px; }\n";
  css += ".small-confirm-question { font-size: 15px; color: @textPrimary; }\n";
  css += ".small-confirm-item { font-size: 12px; color: @textTertiary; }\n";
  css += "button.pill-cancel { " + flat +
         " min-width: 106px; min-height: 34px; padding: 0; border-radius: 17px;"
         " background-color: transparent; border: 1px solid @primary; color: @primary; }\n";
  css += "button.pill-confirm { " + flat +
         " min-width: 106px; min-height: 34px; padding: 0; border-radius: 17px; color: @surface;"
         " background-image: linear-gradient(to right, " +
         cssColor(primarySwatch()[600]) + ", " + cssColor(primarySwatch()[500]) + "); }\n";
  css += ".simple-confirm-card { border-radius: 16px; padding: 28px 20px 24px 20px; }\n";
  css += ".simple-confirm-message { font-size: 16px; }\n";
  css += "button.simple-cancel { " + flat +
         " min-width: 106px; min-height: 34px; padding: 0; border-radius: 17px;"
         " background-color: transparent; border: 1px solid #9074F4; color: #9074F4; }\n";
  css += "button.simple-confirm { " + flat +
         " min-width: 106px; min-height: 34px; padding: 0; border-radius: 17px; color: #FFFFFF;"
         " background-image: linear-gradient(to right, #7D5CF1, #9074F5); }\n";
  css +=
      "entry.name-input { background-color: #F4F4F4; background-image: none; border: none;"
      " box-shadow: none; border-radius: 8px; min-height: 40px; padding: 0 12px; color:"
      " #111827; }\n";

  // The action confirm dialog and the small parts.
  css +=
      ".action-confirm-shell { background-color: @surface; border-radius: 12px;"
      " padding: 24px; }\n";
  css += ".action-confirm-heading { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  css += ".action-confirm-line { font-size: 14px; color: @textTertiary; }\n";
  css += ".action-confirm-warning { font-size: 13px; color: @danger; }\n";
  css +=
      ".close-chip { min-width: 32px; min-height: 32px; border-radius: 8px;"
      " background-color: @surfaceMuted; color: @textTertiary; }\n";
  css += ".vertical-rule { background-color: @border; min-width: 1px; min-height: 16px; }\n";
  return css;
}

}  // namespace

void ensureDialogCss() { ensureKitCss("ui-dialogs", dialogCss); }

}  // namespace ui
