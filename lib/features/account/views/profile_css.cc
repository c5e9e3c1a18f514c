/*
 * Produces the stylesheet text for the avatar, nickname and profile editing widgets and registers
 * it with the theme. Colours come in two ways: names such as @surface stay in the text for GTK to
 * look up, while the fixed colours and those of the pickers are written in as values when the text
 * is built. An @ name used here must therefore be defined by other CSS, as this text defines none.
 */
#include "features/account/views/profile_css.h"

#include <string>

#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace account {

namespace {

// Read as alpha, red, green, blue: 0xFFFFF4D6 is opaque with the colour FFF4D6. Both amber values
// belong to .avatar-coin-notice.
constexpr ui::Argb kAmberBackground = 0xFFFFF4D6;
constexpr ui::Argb kAmberText = 0xFFB26A00;
// Used twice: as the placeholder's own colour and as the ground behind the profile avatar.
constexpr ui::Argb kPlaceholderGrey = 0xFFE3E6EA;

// Ignores the palette it is given, because the colours that follow the mode are written as @
// names; the parameter stays since the function is handed to ui::addThemeCss.
std::string profileCss(const ui::AppPalette&) {
  // The pickers keep a dark scheme in either mode, with the accent as their primary colour.
  const ui::AppPalette& dark = ui::darkPalette();
  const std::string darkSurface = ui::cssColor(dark.dialogSurface);
  const std::string darkText = ui::cssColor(dark.textPrimary);
  const std::string darkMuted = ui::cssColor(dark.textHint);
  // Serves both the hovered row and the ground of the cancel button.
  const std::string darkHover = ui::cssColor(dark.itemHover);
  // Ground of the selected day, the selected row and the confirm button, each with white text on
  // it, so it has to be dark enough to read against.
  const std::string accent = ui::cssColor(dark.accent);
  // Order matters where two rules weigh the same: row:selected comes after row:hover, so a
  // selected row under the pointer keeps the accent. min-width and min-height leave out padding
  // and border, so the reward notice is at least 64 + 2 * 8 = 80 high, and the camera badge as a
  // button at least 18 + 2 * 2 + 2 * 2 = 26 wide. When editing, keep a std::string on one side of
  // each +; neighbouring literals are joined without it.
  return ".account-reward-notice { min-height: 64px; min-width: 220px; border-radius: 10px;"
         " padding: 8px 16px; background-color: @surface; }\n"
         ".account-reward-text { font-size: 14px; color: @textPrimary; }\n"
         ".avatar-edit-box { min-width: 100px; min-height: 100px; border-radius: 28px;"
         " background-color: @inputBackground; }\n"
         ".avatar-placeholder { color: " +
         ui::cssColor(kPlaceholderGrey) +
         "; }\n"
         ".avatar-camera-badge { min-width: 24px; min-height: 24px; border-radius: 12px;"
         " background-color: @primary; color: @surface; }\n"
         "button.avatar-camera-badge, button.avatar-camera-badge:hover { padding: 2px;"
         " min-width: 18px; min-height: 18px; border-radius: 11px; border: 2px solid @surface;"
         " box-shadow: none; background-image: none; background-color: @primary;"
         " color: @surface; }\n"
         ".profile-save:disabled { opacity: 0.45; }\n"
         ".avatar-pick-button { border-radius: 10px; min-height: 36px; padding: 0 14px; }\n"
         ".avatar-hint { font-size: 12px; color: @textHint; }\n"
         ".avatar-coin-notice { border-radius: 10px; padding: 8px 12px; background-color: " +
         ui::cssColor(kAmberBackground) + "; color: " + ui::cssColor(kAmberText) +
         "; font-size: 13px; }\n"
         ".nickname-field-box, .profile-row { background-color: @inputBackground;"
         " border-radius: 14px; padding: 4px 12px; min-height: 44px; }\n"
         ".nickname-field-box entry, .profile-row entry, .profile-row textview,"
         " .profile-row textview text { border: none; box-shadow: none;"
         " background-color: transparent; background-image: none; font-size: 14px; }\n"
         ".nickname-counter { font-size: 12px; color: @textHint; }\n"
         ".profile-label { font-size: 14px; color: @textSecondary; min-width: 50px; }\n"
         ".profile-avatar-ground { background-color: " +
         ui::cssColor(kPlaceholderGrey) +
         "; border-radius: 28px; min-width: 56px; min-height: 56px; }\n"
         ".profile-link-button, .profile-link-button:hover { background: none; border: none;"
         " box-shadow: none; color: @primary; padding: 0 6px; }\n"
         ".profile-link-button label { color: @primary; }\n"
         ".profile-picker-field, .profile-picker-field:hover { background: none; border: none;"
         " box-shadow: none; padding: 0 6px; }\n"
         ".profile-picker-field label { font-size: 14px; color: @inputText; }\n"
         ".profile-picker-field.empty label { color: @textHint; }\n"
         ".profile-row combobox button { border: none; box-shadow: none; background: none; }\n"
         ".profile-status { font-size: 13px; color: @textHint; }\n"
         ".profile-status.failed { color: @danger; }\n"
         ".profile-picker { background-color: " +
         darkSurface + "; border-radius: 14px; padding: 16px; }\n" +
         ".profile-picker label, .profile-picker calendar { color: " + darkText + "; }\n" +
         ".profile-picker .profile-picker-title { font-size: 16px; font-weight: bold; }\n" +
         ".profile-picker calendar { background-color: " + darkSurface +
         "; border: none; padding: 6px; }\n" +
         ".profile-picker calendar.header { color: " + darkText + "; }\n" +
         ".profile-picker calendar:selected { background-color: " + accent +
         "; color: #ffffff; border-radius: 6px; }\n" +
         ".profile-picker calendar.highlight { color: " + darkMuted + "; }\n" +
         ".profile-picker calendar button { color: " + darkText + "; }\n" +
         ".profile-picker list, .profile-picker scrolledwindow { background-color: " + darkSurface +
         "; }\n" + ".profile-picker row { padding: 6px 10px; }\n" +
         ".profile-picker row:hover { background-color: " + darkHover + "; }\n" +
         ".profile-picker row:selected { background-color: " + accent + "; }\n" +
         ".profile-picker row:selected label { color: #ffffff; }\n" +
         ".profile-picker-cancel, .profile-picker-ok { min-width: 80px; min-height: 34px;"
         " border-radius: 8px; border: none; box-shadow: none; background-image: none; }\n" +
         ".profile-picker-cancel { background-color: " + darkHover + "; }\n" +
         ".profile-picker-cancel label { color: " + darkText + "; }\n" +
         ".profile-picker-ok { background-color: " + accent + "; }\n" +
         ".profile-picker-ok label { color: #ffffff; }\n";
}

}  // namespace

// Hands over the function, not finished text. NicknameEditDialog calls this each time it is built,
// with the same key.
void addProfileCss() { ui::addThemeCss("account-profile", profileCss); }

}  // namespace account
