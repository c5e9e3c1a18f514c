/*
 * Holds the style sheet of the bot dialogs as one string and registers it with the shared kit.
 * botsCss() joins the rules, and addBotsCss() hands that function over under a fixed key and adds
 * the icon folder to GTK's icon theme. Widgets pick the rules up through their style classes, so a
 * class renamed here has to be renamed where it is added too. Dialogs call addBotsCss() while they
 * are being built, and repeated calls are expected.
 */
#include "features/bots/views/bots_css.h"

#include <string>

#include <gtk/gtk.h>

#include "ui/common/kit_css.h"
#include "ui/theme/assets.h"
#include "ui/theme/palette.h"

namespace bots {

namespace {

// Alpha comes first: 0x1F is 31 of 255, so the amber is about 12 percent opaque and the surface
// behind shows through, while the text colour below is fully opaque.
constexpr ui::Argb kWarningBackground = 0x1FF59E0B;
constexpr ui::Argb kWarningText = 0xFFB45309;

// The palette argument stays unread: names such as @primary are colour references that GTK
// resolves itself. Just the two warning colours are written into the text as values.
std::string botsCss(const ui::AppPalette&) {
  std::string css;
  css += ".bots-dialog { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".bots-dialog-header { padding: 16px 16px 8px 20px; }\n";
  css += ".bots-dialog-title { font-size: 17px; font-weight: bold; color: @textHeading; }\n";
  // Border, shadow and background of the desktop theme's button are cleared first, so a flat text
  // button remains; the hover rule then brings a background back.
  css += "button.bots-header-button { border: none; box-shadow: none; background: none;"
         " padding: 4px 10px; border-radius: 8px; }\n";
  css += "button.bots-header-button:hover { background-color: @itemHover; }\n";
  css += "button.bots-header-button label, button.bots-header-button image { color: @primary; }\n";
  css += ".bots-console-body { padding: 4px 16px 16px 16px; }\n";
  css += ".bots-empty-icon { color: @textHint; }\n";
  css += ".bots-empty-title { font-size: 16px; color: @textHint; }\n";
  css += ".bots-empty-hint { font-size: 13px; color: @textHint; }\n";
  css += ".bot-row { border-radius: 12px; border: 1px solid @border; padding: 12px 14px;"
         " background-color: @surface; margin-bottom: 10px; }\n";
  css += ".bot-row:hover { background-color: @itemHover; }\n";
  css += ".bot-row-name { font-size: 15px; font-weight: 500; color: @textPrimary; }\n";
  css += ".bot-row-intro { font-size: 12px; color: @textSecondary; }\n";
  // Developer settings.
  css += ".bots-dev-body { padding: 4px 20px 20px 20px; }\n";
  css += ".bots-section-label { font-size: 12px; font-weight: bold; color: @textSecondary;"
         " margin-top: 14px; margin-bottom: 6px; }\n";
  css += ".bots-card { border-radius: 12px; border: 1px solid @border; padding: 14px;"
         " background-color: @surface; }\n";
  css += ".bots-card-tap:hover { background-color: @itemHover; }\n";
  css += ".bots-card-title { font-size: 14px; font-weight: 500; color: @textPrimary; }\n";
  css += ".bots-card-subtitle { font-size: 12px; color: @textHint; }\n";
  css += ".bots-bot-name { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
  css += ".bots-bot-intro { font-size: 12px; color: @textSecondary; }\n";
  css += ".bots-warning { border-radius: 8px; padding: 6px 10px; background-color: " +
         ui::cssColor(kWarningBackground) + "; }\n";
  css += ".bots-warning label, .bots-warning image { color: " + ui::cssColor(kWarningText) +
         "; font-size: 13px; }\n";
  css += ".bots-field-label { font-size: 13px; color: @textSecondary; }\n";
  // The frame is drawn by the box around the entry, and the rule after this one strips the entry's
  // own border and background. Otherwise two frames would be nested.
  css += ".bots-field { border-radius: 10px; background-color: @inputBackground;"
         " border: 1px solid @inputBorder; padding: 2px 4px 2px 10px; min-height: 34px; }\n";
  css += ".bots-field entry { border: none; box-shadow: none; background: none;"
         " background-image: none; font-size: 13px; color: @inputText; }\n";
  css += ".bots-value { font-family: monospace; font-size: 13px; color: @textPrimary; }\n";
  css += ".bots-row-label { font-size: 13px; color: @textSecondary; min-width: 64px; }\n";
  css += "button.bots-icon-button { border: none; box-shadow: none; background: none;"
         " padding: 4px; min-width: 24px; min-height: 24px; border-radius: 6px; }\n";
  css += "button.bots-icon-button:hover { background-color: @itemHover; }\n";
  css += "button.bots-icon-button image { color: @textSecondary; }\n";
  // A theme may paint its buttons with a background image, which lies over the background colour;
  // clearing the image lets the colour set here be seen.
  css += "button.bots-small-button { border-radius: 8px; padding: 2px 12px; min-height: 28px;"
         " background-image: none; box-shadow: none; background-color: @secondaryButton;"
         " border: 1px solid @secondaryButtonBorder; }\n";
  css += "button.bots-small-button:hover { background-color: @itemHover; }\n";
  css += "button.bots-small-button label { color: @textPrimary; }\n";
  // This button is styled in two places: colours and border here, radius, height and padding in a
  // later rule. The two set different properties, so both apply in full.
  css += "button.bots-upload-button { background-image: none; box-shadow: none;"
         " background-color: @secondaryButton; border: 1px solid @secondaryButtonBorder; }\n";
  css += "button.bots-upload-button label, button.bots-upload-button image {"
         " color: @textPrimary; }\n";
  css += ".bots-console-body .paged-list { background-color: transparent; }\n";
  css += "button.bots-primary-button { border-radius: 8px; padding: 2px 18px; min-height: 32px;"
         " border: none; box-shadow: none; background-image: none;"
         " background-color: @primary; }\n";
  // The colour is set on the label itself, because a theme rule that matches the label directly
  // would win over a colour inherited from the button.
  css += "button.bots-primary-button label { color: #ffffff; font-weight: 600; }\n";
  css += ".bots-radio-row { padding: 4px 0; }\n";
  css += ".bots-radio-row label { font-size: 13px; color: @textPrimary; }\n";
  css += ".bots-divider { background-color: @separator; min-height: 1px; }\n";
  css += ".bots-event-group { font-size: 13px; font-weight: bold; color: @textPrimary;"
         " margin-top: 4px; }\n";
  css += ".bots-event-row label { font-size: 13px; color: @textPrimary; }\n";
  css += ".bots-event-row switch { background-image: none; background-color: @progressTrack;"
         " border-color: @border; }\n";
  // The :checked state makes this selector more specific than the plain switch rule, so its
  // colours win while the switch is on.
  css += ".bots-event-row switch:checked { background-image: none; background-color: @primary;"
         " border-color: @primary; }\n";
  // Create bot.
  css += ".bots-avatar-box { min-width: 96px; min-height: 96px; border-radius: 24px;"
         " background-color: @inputBackground; }\n";
  // A radius of 12px on a box of 24px gives a circle; the avatar box above, with 24px on 96px,
  // stays a square with rounded corners.
  css += ".bots-camera-badge { min-width: 24px; min-height: 24px; border-radius: 12px;"
         " background-color: @primary; color: #ffffff; }\n";
  css += "button.bots-upload-button { border-radius: 10px; min-height: 34px; padding: 0 14px; }\n";
  css += ".bots-input-box { background-color: @inputBackground; border-radius: 12px;"
         " padding: 6px 12px; min-height: 40px; }\n";
  // A text view paints its background on an inner node named text, so that node is listed as well;
  // naming textview alone would leave an opaque patch in the rounded box.
  css += ".bots-input-box entry, .bots-input-box textview, .bots-input-box textview text {"
         " border: none; box-shadow: none; background-color: transparent;"
         " background-image: none; font-size: 14px; color: @inputText; }\n";
  css += ".bots-input-box scrolledwindow { background: none; border: none; }\n";
  css += ".bots-counter { font-size: 12px; color: @textHint; }\n";
  css += ".bots-hint-text { color: @textHint; font-size: 14px; }\n";
  return css;
}

}  // namespace

// Can be called for each dialog that is built: the static below runs its initialiser once in the
// life of the program, so the search path is not appended again.
void addBotsCss() {
  ui::ensureKitCss("bots-console", botsCss);
  // The robot icon of the dialogs is ours: its folder joins the icon theme once.
  static const bool iconsAdded = [] {
    // Without a default icon theme the step is skipped, and it is not tried again later, since the
    // static is set to true either way.
    if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
      gtk_icon_theme_append_search_path(theme, ui::assetPath("icons").c_str());
    }
    return true;
  }();
  (void)iconsAdded;
}

}  // namespace bots
