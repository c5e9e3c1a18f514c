/*
 * Registers the style sheet of the chat page and the widgets in it under one key. Rules find their
 * widgets by style class, so a class renamed here or in an add_class call alone silently loses its
 * styling.
 */
#include "features/chat/views/chat_tab_page_css.h"

#include "ui/theme/theme_css.h"

namespace chat {

// Runs in the constructor of ChatTabPage, thus again for each page built, with the same key and
// the same text.
void addChatPageCss() {
  // The palette argument stays unused because the text refers to theme colours by @name; only the
  // white badge text and the drawer's shadow are fixed colours.
  ui::addThemeCss("chat-page", [](const ui::AppPalette&) {
    // The search header's 54px equals kSearchHeaderHeight, so change both together. Sizes mix px
    // and pt: at 96 dpi 11pt is about 14.7px, nearly the 15px of the title name. The entry's 15px
    // radius is half its 30px minimum height, which rounds its ends fully.
    return ".chat-tab-page { background-color: @background; }\n"
           ".chat-left-pane { background-color: @surface; }\n"
           ".chat-search-header { min-height: 54px; padding: 0 12px;"
           " border-bottom: 1px solid @separator; }\n"
           ".chat-search-header entry { min-height: 30px; border-radius: 15px; }\n"
           ".chat-right-pane { background-color: @background; }\n"
           ".chat-end-drawer { background-color: @surface; border-left: 1px solid @border;"
           " box-shadow: -2px 0 8px rgba(0,0,0,0.2); }\n"
           ".chat-split > separator { background-color: @separator; min-width: 1px;"
           " min-height: 1px; }\n"
           ".chat-header { min-height: 54px; padding: 0 16px; background-color: @surface; }\n"
           ".chat-title-name { font-size: 15px; font-weight: 500; color: @textPrimary; }\n"
           ".chat-title-sub { font-size: 11pt; color: @textHint; }\n"
           ".chat-badge { font-size: 10pt; border-radius: 4px; padding: 0 4px; color: white; }\n"
           ".chat-badge-stop { background-color: @danger; }\n"
           ".chat-badge-deleted { background-color: @textHint; }\n"
           ".chat-badge-bot { font-size: 9pt; border: 1px solid @primary; color: @primary;"
           " border-radius: 4px; padding: 0 3px; }\n"
           ".chat-header-button { padding: 4px; min-width: 0; min-height: 0; border: none;"
           " background: none; box-shadow: none; color: @textSecondary; }\n"
           ".chat-header-button:hover { background-color: @hoverBackground; }\n"
           ".chat-live-indicator { color: @success; }\n"
           ".chat-divider { background-color: @separator; min-height: 1px; }\n"
           ".chat-risk-strip { background-color: @dangerSoft; padding: 6px 16px; }\n"
           ".chat-risk-strip label { font-size: 13pt; color: @textPrimary; }\n"
           ".chat-risk-strip image { color: @danger; }\n"
           ".chat-risk-report { color: @primary; padding: 0 4px; min-height: 0;"
           " border: none; background: none; box-shadow: none; }\n"
           ".chat-mute-banner, .chat-ban-notice { background-color: @background; }\n"
           ".chat-mute-title { font-size: 14pt; color: @textPrimary; }\n"
           ".chat-ban-title { font-size: 16pt; color: @textPrimary; }\n"
           ".chat-ban-reason { font-size: 14pt; color: @textHint; }\n"
           ".chat-banner-time { font-size: 12pt; color: @textHint; }\n"
           ".chat-message-placeholder { background-color: @background; }\n"
           ".chat-bottom-area { background-color: @surface; }\n";
  });
}

}  // namespace chat
