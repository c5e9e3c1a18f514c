/*
 * Builds one stylesheet string for the about, filing and developer pages and hands its builder to
 * the kit under a single name. Widgets pick the rules up by adding the matching style classes.
 */
#include "features/me/views/about_css.h"

#include <string>

#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace me {

namespace {

// The palette argument goes unused because the colours are written as @names, which GTK resolves
// when it applies the sheet.
std::string aboutPagesCss(const ui::AppPalette&) {
  std::string css;
  css += ".about-card { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".about-version { font-size: 13px; color: @textSecondary; }\n";
  css += ".about-row { padding: 12px 20px; }\n";
  // Matches a style class, not the :hover state, so it shows only while the row's box carries
  // "hovered".
  css += ".about-row.hovered { background-color: @hoverBackground; }\n";
  css += ".about-row-title { font-size: 14px; color: @textPrimary; }\n";
  css += ".about-row-trailing { font-size: 13px; font-weight: 500; color: @textSecondary; }\n";
  css += ".about-legal { font-size: 12px; color: @textTertiary; }\n";
  // Clears the button's frame, padding and minimum size so that it sits in the legal line like
  // plain text.
  css +=
      "button.about-registration { background: none; border: none; box-shadow: none; padding: 0;"
      " min-height: 0; min-width: 0; }\n";
  // A fixed grey, so unlike the @names it does not change with the palette.
  css += "button.about-registration label { font-size: 12px; color: #9E9E9E; }\n";
  css += "button.about-registration:hover label { text-decoration-line: underline; }\n";
  css += ".filing-card { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".filing-intro { font-size: 14px; color: @textPrimary; }\n";
  css += ".filing-heading { font-size: 20px; color: @textHeading; }\n";
  css += ".filing-title { font-size: 12px; font-weight: 700; color: @textPrimary; }\n";
  css += ".filing-value { font-size: 11px; color: @textSecondary; }\n";
  css += ".filing-divider { background-color: @separator; min-height: 1px; }\n";
  // Padded 34 on every side, inside its background.
  css += ".developer-page { background-color: @background; padding: 34px; }\n";
  css += ".developer-row label { font-size: 14px; color: @textPrimary; }\n";
  css +=
      "button.developer-close { background: none; border: none; box-shadow: none; padding: 4px;"
      " min-height: 0; min-width: 0; color: @textSecondary; }\n";
  css += "button.developer-close:hover { background-color: @hoverBackground; }\n";
  return css;
}

}  // namespace

void ensureAboutCss() { ui::ensureKitCss("me-about-pages", aboutPagesCss); }

}  // namespace me
