/*
 * Supplies the style rules for finding things in the community: the search input, result cards,
 * group rows and group post cards. The text is one constant string whose @names are left for GTK
 * to resolve, so the palette argument goes unused. ensureCommunityFindCss() hands ui::ensureKitCss
 * a key and the function that makes the text. The rules match widgets by class name, so a class
 * renamed here must be renamed where widgets add it, or the widget silently falls back to the
 * theme's look.
 */
#include "features/community/views/community_find_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace community {

namespace {

// Colours come in through names such as @accent inside the CSS, so the result is the same for any
// palette.
std::string communityFindCss(const ui::AppPalette&) {
  // The .hovered rules use an ordinary class, not GTK's :hover state, so a row changes colour only
  // while code keeps that class on it. The two focus rules belong together: the input's border and
  // its left icon turn to @accent at the same time. Cards carry their spacing in the margin, given
  // as top, right, bottom, left: 0 16px 8px 16px leaves 8 pixels between stacked cards. Where
  // min-height is 0, the theme's own button minimum is lifted so that the padding and text decide
  // the height.
  return ".community-search { background-color: @background; }\n"
         ".community-search-row { padding: 14px 16px 8px 16px; }\n"
         ".community-search-input { min-height: 40px; border-radius: 20px; padding: 0 14px;"
         " background-color: @inputBackground; border: 1px solid @inputBorder;"
         " color: @inputText; }\n"
         ".community-search-input:focus { border-color: @accent; }\n"
         ".community-search-input image.left { color: @textSecondary; }\n"
         ".community-search-input:focus image.left { color: @accent; }\n"
         ".community-search-cancel { font-size: 14px; color: @textPrimary; background: none;"
         " border: none; box-shadow: none; }\n"
         ".community-search-heading { font-size: 14px; font-weight: 600; color: @textPrimary; }\n"
         ".community-search-clear { font-size: 12px; color: @textSecondary; background: none;"
         " border: none; box-shadow: none; padding: 0 4px; min-height: 0; }\n"
         ".community-search-chip { font-size: 12px; color: @textPrimary; border-radius: 14px;"
         " padding: 4px 12px; min-height: 0; background-color: @chipMuted; border: none; }\n"
         ".community-search-board { background-color: @surface; border-radius: 8px;"
         " padding: 12px; margin: 0 16px 8px 16px; }\n"
         ".community-search-board-name { font-size: 15px; font-weight: 600; color: @textPrimary; }\n"
         ".community-search-board-desc { font-size: 12px; color: @textSecondary; }\n"
         ".community-search-enter { font-size: 12px; color: #FFFFFF; min-height: 28px;"
         " padding: 0 14px; border-radius: 14px; border: none;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 0.85)); }\n"
         ".community-search-count { font-size: 13px; color: @textSecondary;"
         " padding: 6px 16px; }\n"
         ".community-search-post { background-color: @surface; border-radius: 8px;"
         " padding: 10px 12px; margin: 0 16px 8px 16px; }\n"
         ".community-search-post.hovered { background-color: @itemHover; }\n"
         ".community-search-title { font-size: 15px; font-weight: 500; color: @textPrimary; }\n"
         ".community-search-grey { font-size: 12px; color: @textSecondary; }\n"
         ".community-search-empty { font-size: 14px; color: @textSecondary; }\n"
         ".community-search-empty-hint { font-size: 12px; color: @textTertiary; }\n"
         ".board-groups { background-color: @surface; }\n"
         ".board-group-row { padding: 10px 12px; }\n"
         ".board-group-row.hovered { background-color: @itemHover; }\n"
         ".board-group-name { font-size: 14px; color: @textPrimary; }\n"
         ".board-group-count { font-size: 12px; color: @textSecondary; }\n"
         ".board-group-intro { font-size: 12px; color: @textSecondary; }\n"
         ".board-group-apply { font-size: 13px; color: @accent; }\n"
         ".community-find-strip { font-size: 12px; color: @textSecondary; min-height: 50px; }\n"
         ".group-posts { background-color: @background; }\n"
         ".group-post-card { background-color: @surface; border-radius: 4px; padding: 12px;"
         " margin: 0 10px 10px 10px; }\n"
         ".group-post-card.hovered { background-color: @itemHover; }\n"
         ".group-post-nickname { font-size: 13px; font-weight: 500; color: @textPrimary; }\n"
         ".group-post-time { font-size: 12px; color: @textSecondary; }\n"
         ".group-post-title { font-size: 13px; color: @textPrimary; }\n"
         ".group-post-preview { font-size: 13px; color: @textSecondary; }\n"
         ".group-post-count { font-size: 12px; color: @textSecondary; }\n";
}

}  // namespace

// The key tells this sheet apart from others, such as community-tab, so it has to stay unique.
void ensureCommunityFindCss() { ui::ensureKitCss("community-find", communityFindCss); }

}  // namespace community
