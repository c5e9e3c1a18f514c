/*
 * Supplies the style sheet for the login, ban and appeal pages as one string and registers it with
 * the theme code under a single key. Most colours are @names that GTK resolves itself; the submit
 * button's gradient and shadow are worked out here and written in as literal colours, because they
 * come from swatch shades and a translucent primary.
 */
#include "features/account/views/login_css.h"

#include <string>

#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace account {

namespace {

constexpr double kSubmitShadowOpacity = 0.3;

// Replaces the colour's alpha, dropping the one it had. Adding 0.5 before the cast rounds to the
// nearest step: 0.3 * 255 is 76.5, plus 0.5 gives 77, so the top byte becomes 0x4D. `opacity` must
// lie between 0 and 1, as the result has to fit in eight bits.
std::string withOpacity(ui::Argb colour, double opacity) {
  const auto alpha = static_cast<ui::Argb>(opacity * 255.0 + 0.5);
  return ui::cssColor((colour & 0x00FFFFFF) | (alpha << 24));
}

std::string loginCss(const ui::AppPalette& p) {
  const auto& swatch = ui::primarySwatch();
  const std::string shade600 = ui::cssColor(swatch[600]);
  const std::string shade800 = ui::cssColor(swatch[800]);
  // Several rules rely on selector weight: `.login-agree .login-link label` outweighs
  // `.login-agree label`, so links inside the agreement line keep the primary colour. Fields and
  // the submit button get round ends from a radius of half their minimum height, 22 for 44 and 23
  // for 46, so change both together. The hover and active states are listed with the base class to
  // keep the theme's own button states from showing through.
  return ".login-page { background-color: @surface; }\n"
         ".login-form { background-color: @surface; }\n"
         ".login-title { font-size: 34px; font-weight: bold; color: " +
         shade800 +
         "; }\n"
         ".login-hint { font-size: 14px; font-weight: 500; color: @textHint; }\n"
         ".login-link, .login-link:hover, .login-link:active { font-size: 14px; font-weight: 500;"
         " color: @primary; background: none; border: none; box-shadow: none; padding: 0;"
         " min-height: 0; min-width: 0; }\n"
         ".login-link label { color: @primary; }\n"
         ".login-link:hover label { text-decoration-line: underline; }\n"
         ".login-link.small, .login-link.small label { font-size: 13px; }\n"
         ".login-field { min-height: 44px; border-radius: 22px; padding-left: 20px;"
         " font-size: 14px; color: @inputText; background-color: @inputBackground;"
         " border: 1px solid @inputBorder; box-shadow: none; }\n"
         ".login-field:focus { border-color: @primary; }\n"
         ".login-field.trailing { padding-right: 110px; }\n"
         ".login-field.plain { padding-right: 20px; }\n"
         ".login-submit, .login-submit:hover, .login-submit:active { min-height: 46px;"
         " min-width: 172px; border-radius: 23px; border: none; padding: 0;"
         " background-image: linear-gradient(to right, " +
         shade600 + ", " + shade800 + "); box-shadow: 0 4px 8px " +
         withOpacity(p.primary, kSubmitShadowOpacity) +
         "; }\n"
         ".login-submit label { color: @surface; font-size: 17px; font-weight: 500; }\n"
         ".login-submit.busy { opacity: 0.7; }\n"
         ".login-agree label { font-size: 13px; color: @textHint; }\n"
         ".login-agree .login-link, .login-agree .login-link label { font-size: 13px;"
         " color: @primary; }\n"
         ".login-error { font-size: 16px; color: @danger; }\n"
         ".ban-page { background-color: @background; }\n"
         ".ban-title-bar { background-color: @surface; border-bottom: 1px solid @separator;"
         " min-height: 52px; }\n"
         ".ban-title { font-size: 17px; font-weight: bold; color: @textPrimary; }\n"
         ".ban-card { background-color: @surface; border-radius: 12px; padding: 20px; }\n"
         ".ban-heading { font-size: 16px; font-weight: bold; color: @textPrimary; }\n"
         ".ban-msg { font-size: 14px; color: @textPrimary; }\n"
         ".ban-reason { font-size: 13px; color: @textHint; }\n"
         ".ban-appeal-button, .ban-appeal-button:hover { background-image: none;"
         " background-color: @primary; color: @surface; border: none; border-radius: 8px;"
         " min-height: 40px; box-shadow: none; }\n"
         ".ban-appeal-button label { color: @surface; font-size: 15px; }\n"
         ".appeal-sheet { background-color: @surface; border-radius: 16px 16px 0 0;"
         " padding: 20px; }\n"
         ".appeal-title { font-size: 17px; font-weight: bold; color: @textPrimary; }\n"
         ".appeal-field, .appeal-field text { background-color: @inputBackground;"
         " border-radius: 8px; border: none; padding: 8px; font-size: 14px; }\n"
         ".appeal-cancel, .appeal-submit { min-height: 40px; border-radius: 8px; border: none;"
         " box-shadow: none; background-image: none; }\n"
         ".appeal-cancel { background-color: @secondaryButton; }\n"
         ".appeal-submit { background-color: @primary; }\n"
         ".appeal-submit label { color: @surface; }\n";
}

}  // namespace

// Registers the function, not a finished string, because the text depends on the palette it is
// called with.
void addLoginCss() { ui::addThemeCss("account-login", loginCss); }

}  // namespace account
