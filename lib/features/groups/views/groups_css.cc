/*
 * Registers the stylesheet of the group creation widgets under the key "groups", with colours
 * given by @ name, so the palette passed in goes unused.
 */
#include "features/groups/views/groups_css.h"

#include "ui/theme/theme_css.h"

namespace groups {

void addGroupsCss() {
  ui::addThemeCss("groups", [](const ui::AppPalette&) {
    // The literals join into one string, so a rule split over two lines needs the leading space.
    // Order matters for the chips: :checked and :disabled weigh the same, so a chip in both states
    // keeps the primary background but takes its text colour from the later :disabled rule.
    // Clearing background-image stops a theme's button image from covering the background colour.
    return ".group-avatar-area { background-color: @background; border-radius: 12px; }\n"
           ".group-link-button { color: @primary; background: none; border: none;"
           " box-shadow: none; padding: 2px 6px; }\n"
           ".group-field { min-height: 34px; }\n"
           ".group-intro > border { border-radius: 4px; }\n"
           ".group-intro text { background-color: @surface; color: @textPrimary; }\n"
           ".group-hint { color: @textHint; }\n"
           ".group-category-text { color: @textPrimary; }\n"
           ".group-category-text.empty { color: @textHint; }\n"
           ".group-picker { background-color: @surface; border-radius: 12px; padding: 18px; }\n"
           ".group-picker-title { font-size: 16px; font-weight: 500; color: @textPrimary; }\n"
           ".group-picker-category { font-size: 13px; color: @textSecondary;"
           " margin-top: 8px; }\n"
           ".group-chip { border-radius: 14px; padding: 2px 12px; min-height: 0;"
           " background-image: none; background-color: @background; color: @textPrimary;"
           " border: 1px solid @border; box-shadow: none; text-shadow: none; }\n"
           ".group-chip:checked { background-color: @primary; border-color: @primary;"
           " color: white; }\n"
           ".group-chip:disabled { color: @textHint; }\n";
  });
}

}  // namespace groups
