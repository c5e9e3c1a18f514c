/*
 * Registers one style sheet for the cards, text buttons, delete icons and editor fields of the bot
 * lists. The builder passed to ensureKitCss() joins the rules into a single string and returns it.
 * Colours appear only as @names, so the sheet depends on those names being defined elsewhere.
 */
#include "features/bots/views/console_lists_css.h"

#include <string>

#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace bots {

void addConsoleListsCss() {
  // The palette argument is left unnamed because the text is the same for every theme; only the
  // @names change its look.
  ui::ensureKitCss("bots-console-lists", [](const ui::AppPalette&) {
    std::string css;
    css += ".bots-list-card { border-radius: 12px; border: 1px solid @border;"
           " background-color: @surface; margin-bottom: 10px; }\n";
    // The pseudo-class makes this more specific than the plain card rule, so it wins while the
    // pointer is over the card.
    css += ".bots-list-card:hover { background-color: @itemHover; }\n";
    css += ".bots-list-card-row { padding: 12px 14px; }\n";
    css += ".bots-list-handle { color: @textHint; }\n";
    css += ".bots-list-name { font-size: 15px; font-weight: 500; color: @textPrimary; }\n";
    css += ".bots-list-badge { font-size: 10px; color: @textHint; border-radius: 4px;"
           " background-color: @tagBackground; padding: 1px 5px; }\n";
    css += ".bots-list-desc { font-size: 12px; color: @textSecondary; margin-top: 4px; }\n";
    css += ".bots-list-meta { font-size: 11px; color: @textHint; margin-top: 4px; }\n";
    css += ".bots-menu-meta { font-size: 12px; color: @textSecondary; }\n";
    css += ".bots-menu-id { font-size: 12px; color: @primary; }\n";
    css += ".bots-menu-id-box image { color: @primary; }\n";
    css += "button.bots-list-text { border: none; box-shadow: none; background: none;"
           " padding: 2px 6px; min-height: 24px; }\n";
    css += "button.bots-list-text label { font-size: 12px; color: @danger; }\n";
    // Two classes outrank the one class of the danger rule above, so an accent button's label
    // turns primary whatever the order of the two rules.
    css += "button.bots-list-text.bots-list-accent label { color: @primary; }\n";
    css += "button.bots-list-delete { border: none; box-shadow: none; background: none;"
           " padding: 4px; min-width: 24px; min-height: 24px; }\n";
    css += "button.bots-list-delete image { color: @danger; }\n";
    css += ".bots-editor { background-color: @dialogSurface; border-radius: 20px;"
           " padding: 20px; }\n";
    css += ".bots-editor-title { font-size: 17px; font-weight: 600; color: @textHeading; }\n";
    css += ".bots-editor-label { font-size: 13px; color: @textSecondary; margin-bottom: 4px; }\n";
    // A theme may paint its buttons with a background image, which would cover the background
    // colour; hence the none.
    css += ".bots-editor combobox button { border-radius: 10px; min-height: 34px;"
           " background-image: none; background-color: @inputBackground;"
           " border: 1px solid @inputBorder; box-shadow: none; }\n";
    css += ".bots-editor combobox button, .bots-editor combobox button cellview {"
           " color: @inputText; font-size: 13px; text-shadow: none; -gtk-icon-shadow: none; }\n";
    css += ".bots-editor entry { border-radius: 10px; min-height: 34px; background-image: none;"
           " background-color: @inputBackground; border: 1px solid @inputBorder;"
           " box-shadow: none; color: @inputText; font-size: 13px; }\n";
    return css;
  });
}

}  // namespace bots
