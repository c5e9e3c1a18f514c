/*
 * Supplies the style rules for the community tab's column, panes, drawer, board header and post
 * rows. One function returns the whole sheet as a constant string, and ensureCommunityTabCss()
 * passes it with its key to ui::ensureKitCss; CommunityHomePage calls that at the start of its
 * constructor. Names such as @surface follow the palette, while literal colours such as #7C3AED
 * stay the same in any theme. State is expressed by a second class beside the base one (selected,
 * current, followed, muted), which the widgets' code must add and remove itself.
 */
#include "features/community/views/community_home_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace community {

namespace {

// Ignores its argument, since palette colours are reached by name inside the CSS and the text is
// the same for any palette.
std::string communityTabCss(const ui::AppPalette&) {
  // A tab has its 3px bottom border from the start, transparent, and .selected gives it a colour;
  // adding the border on selection would make the tab 3 pixels taller and shift the lists.
  // .board-follow.followed must set background-image to none, because a gradient is painted over
  // the background colour and would still show. Pills take half their min-height as radius: 28px
  // with 14px, 30px with 15px. .board-badge gives shape and font alone, so a badge needs owner,
  // manager or owner-on-white for its colours. The drawer's border and -2px shadow face left,
  // towards the pane it covers.
  return ".community-column { background-color: @surface; }\n"
         ".community-title { font-size: 18px; font-weight: 600; color: @textPrimary; }\n"
         ".community-tab { font-size: 14px; font-weight: 400; color: @textSecondary;"
         " padding: 0; min-height: 42px; border-radius: 0; border: none;"
         " border-bottom: 3px solid transparent; background: none; box-shadow: none; }\n"
         ".community-tab.selected { font-weight: 600; color: @accent;"
         " border-bottom-color: @accent; }\n"
         ".community-tab-divider { background-color: @separator; min-height: 1px; }\n"
         ".community-pane { background-color: @background; }\n"
         ".community-drawer { background-color: @surface; border-left: 1px solid @border;"
         " box-shadow: -2px 0 8px rgba(0,0,0,0.2); }\n"
         ".community-board-row { padding: 8px 12px; }\n"
         ".community-board-row.current { background-color: @itemSelected; }\n"
         ".community-board-name { font-size: 13px; font-weight: 600; color: @textPrimary; }\n"
         ".community-board-counts { font-size: 12px; color: @textSecondary; }\n"
         ".community-manage { font-size: 12px; color: @accent; padding: 2px 8px;"
         " border: 1px solid @accent; border-radius: 12px; background: none; }\n"
         ".community-list-end { font-size: 12px; color: @textSecondary; min-height: 50px; }\n"
         ".community-list-heading { font-size: 13px; font-weight: 600; color: @textSecondary;"
         " padding: 12px 12px 6px 12px; }\n"
         ".community-create { font-size: 13px; color: #FFFFFF; border-radius: 6px;"
         " margin: 10px 12px 0 12px; min-height: 34px;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 0.85)); }\n"
         ".board-header { background-color: @surface; padding: 12px 20px 10px 10px; }\n"
         ".board-header-name { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
         // The toolkit theme's blurred drop shadow under a button is drawn anew, blur and all,
         // every time the header is painted; these flat pills do without it.
         ".board-follow { font-size: 12px; color: #FFFFFF; min-height: 28px; padding: 0 12px;"
         " border-radius: 14px; border: none; box-shadow: none;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 0.85)); }\n"
         ".board-follow.followed { color: @textSecondary; background-image: none;"
         " background-color: transparent; border: 1px solid @border; }\n"
         ".board-action { font-size: 12px; color: #FFFFFF; min-width: 62px; min-height: 30px;"
         " padding: 0; border-radius: 15px; border: none; box-shadow: none;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 0.85)); }\n"
         ".board-note { font-size: 12px; color: @textSecondary; }\n"
         ".board-team { font-size: 13px; color: @textPrimary; }\n"
         ".board-owner-card { background-color: alpha(#8B5CF6, 0.10); border-radius: 10px;"
         " padding: 8px 10px; }\n"
         ".board-card-name { font-size: 12px; font-weight: 500; color: @textPrimary; }\n"
         ".board-manager-name { font-size: 11px; font-weight: 500; color: @textPrimary; }\n"
         ".board-badge { font-size: 9px; font-weight: 600; border-radius: 8px; padding: 2px 6px; }\n"
         ".board-badge.owner { color: #7C3AED; background-color: alpha(#8B5CF6, 0.16); }\n"
         ".board-badge.manager { color: #2563EB; background-color: #FFFFFF; }\n"
         ".board-badge.owner-on-white { color: #7C3AED; background-color: #FFFFFF; }\n"
         ".board-posts { background-color: @background; }\n"
         ".board-post-card { background-color: @surface; border-radius: 10px;"
         " padding: 10px 12px; }\n"
         ".board-post-nickname { font-size: 12px; color: @textSecondary; }\n"
         ".board-post-sticky { font-size: 10px; font-weight: 700; color: #FFFFFF;"
         " background-color: #7C3AED; border-radius: 2px; padding: 1px 4px; }\n"
         ".board-post-counts { font-size: 11px; color: #FFFFFF; background-color: #C4C4CC;"
         " border-radius: 16px; padding: 1px 6px; }\n"
         ".board-post-title { font-size: 16px; font-weight: 400; color: @textPrimary; }\n"
         ".board-post-preview { font-size: 12px; color: @textSecondary; }\n"
         ".board-post-from { font-size: 12px; color: @textSecondary; }\n"
         ".board-post-group { font-size: 12px; color: #7C3AED; padding: 0; min-height: 0;"
         " border: none; background: none; }\n"
         ".board-post-end { background-color: @surface; font-size: 12px; color: @textSecondary;"
         " min-height: 50px; margin: 8px 8px 0 8px; }\n"
         ".board-picker { background-color: @surface; border-radius: 12px; }\n"
         ".community-icon { color: @textPrimary; }\n"
         ".community-create-icon { color: #FFFFFF; }\n"
         ".community-icon.muted { color: @textSecondary; }\n"
         ".board-picker-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
}

}  // namespace

// Call this before showing widgets that use these classes. The key must differ from those of other
// sheets, such as community-find.
void ensureCommunityTabCss() { ui::ensureKitCss("community-tab", communityTabCss); }

}  // namespace community
