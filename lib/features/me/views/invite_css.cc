/*
 * Assembles the styles of the invitation pages as one string of GTK CSS and hands it to the shared
 * kit under the key "me-invite-pages". The builder is passed as a function and not called here, so
 * the kit decides when the text is made. Colours that follow the theme are written as @names for
 * the style system to resolve, while fixed ones are plain hex values. Widgets pick up a rule
 * through their style class, so a class renamed here has to be renamed where the widgets are
 * built.
 */
#include "features/me/views/invite_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace me {

namespace {

// The palette argument stays unnamed because no colour is read from it; theme colours enter the
// text as @names instead.
std::string invitePagesCss(const ui::AppPalette&) {
  std::string css;
  css += ".invite-page { background-color: @background; }\n";
  css +=
      ".invite-header { background-image: linear-gradient(to right, @primary, alpha(@primary, 0.7));"
      " padding: 15px 0; }\n";
  css += ".invite-header label { color: #FFFFFF; font-size: 16px; font-weight: 600; }\n";
  css += ".invite-body { padding: 15px; }\n";
  css += ".invite-card { background-color: @surface; border-radius: 10px; padding: 15px; }\n";
  css += ".invite-card-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
  css += ".invite-progress-label { font-size: 13px; color: @textPrimary; }\n";
  css += ".invite-progress-target { font-size: 11px; color: @textHint; }\n";
  css += ".invite-note { font-size: 11px; color: @textHint; }\n";
  css += ".invite-rank-name { font-size: 14px; color: @textPrimary; }\n";
  css += ".invite-rank-line { font-size: 12px; color: @textHint; }\n";
  css +=
      ".invite-rank-ring { border: 2px solid #F5B400; border-radius: 20px;"
      " background-color: #FFF6D6; }\n";
  // A plain box without children has no size of its own, so min-width is what makes the
  // connector's colour visible.
  css += ".invite-rank-connector { background-color: #F5D77A; min-width: 2px; }\n";
  // The background shorthand clears both image and colour. With min-height 0 the button can shrink
  // to its text instead of keeping a height set by the desktop theme.
  css +=
      "button.invite-link { background: none; border: none; box-shadow: none; padding: 0 2px;"
      " min-height: 0; }\n";
  css += "button.invite-link label { color: @primary; font-size: 13px; }\n";
  css += ".invite-code { font-size: 14px; font-weight: 600; color: @primary; }\n";
  css += ".invite-copy-icon { color: @primary; }\n";
  css += ".invite-code-caption { font-size: 13px; color: @textSecondary; }\n";
  css += ".invite-empty { font-size: 13px; color: @textHint; }\n";
  css +=
      ".invite-more-tile { border-radius: 25px; background-color: @surfaceMuted;"
      " color: @textSecondary; }\n";
  css += ".invite-rules-title { font-size: 14px; font-weight: 600; color: @textPrimary; }\n";
  css += ".invite-rules { font-size: 12px; color: @textHint; }\n";
  css += ".invite-bottom { background-color: @surface; border-top: 1px solid @borderLight; }\n";
  // The desktop theme may paint buttons with a background image, which would cover the red, so it
  // is cleared first.
  css +=
      "button.invite-enter { background-image: none; background-color: #E53935; border: none;"
      " border-radius: 17px; box-shadow: none; padding: 0 24px; }\n";
  css += "button.invite-enter label { color: #FFFFFF; font-size: 14px; }\n";
  // Code dialogs.
  css += ".invite-code-dialog { background-color: #FFFFFF; border-radius: 12px; }\n";
  // Field background and text are both fixed colours, so dark text stays on white under any
  // palette; change them as a pair.
  css +=
      "entry.invite-code-field { border: 1px solid @border; border-radius: 22.5px;"
      " background-color: #FFFFFF; color: #222222; padding: 0 19px; box-shadow: none; }\n";
  css +=
      "button.invite-code-close { background-image: none; background-color: transparent;"
      " border: 1px solid @primary; border-radius: 17px; box-shadow: none; }\n";
  css += "button.invite-code-close label { color: @primary; }\n";
  css +=
      "button.invite-code-confirm { background-image: linear-gradient(to right, @primary,"
      " alpha(@primary, 0.7)); border: none; border-radius: 17px; box-shadow: none; }\n";
  css += "button.invite-code-confirm label { color: #FFFFFF; }\n";
  // Lists.
  css += ".invite-list-page { background-color: @surface; }\n";
  css += ".invite-row { padding: 10px 15px; }\n";
  css += ".invite-row-index { font-size: 14px; color: @textPrimary; min-width: 24px; }\n";
  css += ".invite-row-name { font-size: 12px; color: @textPrimary; }\n";
  css += ".invite-row-count { font-size: 14px; font-weight: 500; color: @textPrimary; }\n";
  css += ".invite-list-name { font-size: 14px; color: @textPrimary; }\n";
  // The side margin of 15px equals the side padding of .invite-row, so the line starts and ends
  // level with the row's content.
  css += ".invite-divider { background-color: @separator; min-height: 1px; margin: 0 15px; }\n";
  css += ".invite-app-bar { border-bottom: 1px solid @borderLight; padding: 6px 10px; }\n";
  css += ".invite-app-bar-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  return css;
}

}  // namespace

void ensureInviteCss() { ui::ensureKitCss("me-invite-pages", invitePagesCss); }

}  // namespace me
