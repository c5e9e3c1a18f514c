/*
 * Registers one named block of style rules for the contacts pages' dialog, target card and search
 * panel. ContactsTab and HeaderSearchPanel both call it from their constructors, before they add
 * their style classes, so it runs again for each such widget built, with the same name and the
 * same text.
 */
#include "features/contacts/pages/contacts_pages_css.h"

#include "ui/theme/theme_css.h"

namespace contacts {

void addContactsPagesCss() {
  // The palette argument stays unnamed because the text does not depend on it: colours are written
  // as @names, apart from the fixed white and transparent.
  ui::addThemeCss("contacts-pages", [](const ui::AppPalette&) {
    // GTK themes may paint a button's background as an image, which would cover the colour, hence
    // background-image: none for both toggle states.
    return ".header-search-panel { background-color: @surface; }\n"
           ".header-search-title { padding: 10px 14px 4px 14px; font-size: 12px;"
           " color: @textHint; }\n"
           ".header-search-row:hover { background-color: @hoverBackground; }\n"
           ".header-search-name { font-size: 14px; color: @textPrimary; }\n"
           ".header-search-id { font-size: 12px; color: @textHint; }\n"
           ".add-kind-toggle button { padding: 4px 18px; background-image: none;"
           " background-color: @background; color: @textPrimary; border-color: @border;"
           " box-shadow: none; text-shadow: none; }\n"
           ".add-kind-toggle button:checked { background-image: none;"
           " background-color: @primary; color: white; }\n"
           ".add-target-card { background-color: @surface; border-radius: 12px;"
           " padding: 20px; }\n"
           ".add-target-empty { background-color: transparent; }\n"
           ".add-target-name { font-size: 16px; font-weight: 500; color: @textPrimary; }\n"
           ".add-target-id { font-size: 12px; color: @textHint; }\n"
           ".add-target-desc { font-size: 13px; color: @textSecondary; }\n"
           ".add-target-heading { font-size: 16px; font-weight: 500; color: @textPrimary; }\n"
           ".add-target-badge { font-size: 10px; color: @primary; border: 1px solid @primary;"
           " border-radius: 4px; padding: 0 4px; }\n"
           ".add-target-divider { background-color: @separator; min-height: 1px; }\n"
           ".add-target-remark { min-height: 34px; }\n";
  });
}

}  // namespace contacts
