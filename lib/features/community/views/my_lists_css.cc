/*
 * Supplies the styles for the personal panes as one CSS string, registered under a single key. A
 * pane calls the ensure function before it builds its rows, as MyPostListPage does in its
 * constructor, and then only attaches class names to its widgets.
 */
#include "features/community/views/my_lists_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace community {

namespace {

// Colours are written as @ names rather than read from the palette argument; the fixed red #DC2626
// marks rejected posts and gained amounts. State is expressed by a second class: "draft" goes on
// the author label itself, while "gain" goes on the box around amount and unit and recolours both.
// The button rules clear padding, border and background so that the buttons look like plain text.
std::string myListsCss(const ui::AppPalette&) {
  return ".my-posts { background-color: @surface; }\n"
         ".my-post-row { padding: 12px 16px 0 16px; }\n"
         ".my-post-title { font-size: 15px; color: @textPrimary; }\n"
         ".my-post-preview { font-size: 12px; color: @textSecondary; }\n"
         ".my-post-author { font-size: 12px; color: @textSecondary; }\n"
         ".my-post-author.draft { color: @accent; }\n"
         ".my-post-time { font-size: 12px; color: @textSecondary; }\n"
         ".my-post-rejected { font-size: 12px; color: #DC2626; }\n"
         ".my-post-from { font-size: 12px; color: @textSecondary; }\n"
         ".my-post-group { font-size: 12px; color: @accent; padding: 0; min-height: 0;"
         " border: none; background: none; box-shadow: none; }\n"
         ".my-post-count { font-size: 12px; color: @textSecondary; }\n"
         ".my-post-comments { padding: 0; min-height: 0; border: none; background: none;"
         " box-shadow: none; }\n"
         ".my-post-divider { background-color: @separator; min-height: 1px; }\n"
         ".my-post-end { font-size: 12px; color: @textSecondary; min-height: 50px; }\n"
         ".reward-list { background-color: @surface; }\n"
         ".reward-row-body { padding: 12px 15px; }\n"
         ".reward-sender { font-size: 13px; font-weight: 500; color: @textPrimary; }\n"
         ".reward-title { font-size: 14px; color: @textPrimary; }\n"
         ".reward-comment-text { color: @textPrimary; }\n"
         ".reward-toggle { font-size: 12px; color: @accent; padding: 0; min-height: 0;"
         " border: none; background: none; box-shadow: none; }\n"
         ".reward-time { font-size: 12px; color: @textSecondary; }\n"
         ".reward-amount { font-size: 18px; font-weight: 600; color: @textPrimary; }\n"
         ".reward-unit { font-size: 12px; color: @textPrimary; }\n"
         ".reward-amount-box.gain .reward-amount, .reward-amount-box.gain .reward-unit"
         " { color: #DC2626; }\n"
         ".reward-divider, .blocked-divider { background-color: @separator; min-height: 1px; }\n"
         ".blocked-authors { background-color: @surface; }\n"
         ".blocked-row-body { padding: 10px 15px; }\n"
         ".blocked-name { font-size: 14px; color: @textPrimary; }\n"
         ".blocked-remove { font-size: 14px; color: @accent; padding: 2px 8px; min-height: 0;"
         " border: none; background: none; box-shadow: none; }\n";
}

}  // namespace

// The key must differ from those of other style sheets, since it is what identifies this one.
void ensureMyListsCss() { ui::ensureKitCss("community-my-lists", myListsCss); }

}  // namespace community
