#include "ui/controls/controls_css.h"

#include <string>

#include "ui/common/kit_css.h"

namespace ui {

namespace {

std::string controlsCss(const AppPalette&) {
  const std::string flat =
      "border: none; box-shadow: none; background-image: none; text-shadow: none;"
      " -gtk-icon-shadow: none;";
  std::string css;
  // Searchable select.
  css += ".select-label { font-size: 14px; font-weight: 500; color: @textPrimary; }\n";
  css +=
      ".select-field { background-color: @surface; border: 1px solid @background;"
      " border-radius: 8px; }\n";
  css += "entry.select-entry { " + flat +
         " background-color: transparent; font-size: 15px; color: @textPrimary;"
         " padding: 14px 0 14px 16px; min-height: 0; }\n";
  css += "entry.select-entry image { color: #9CA3AF; }\n";
  css +=
      "entry.select-entry placeholder, entry.select-entry.placeholder"
      " { font-size: 14px; color: #9CA3AF; }\n";
  css += "button.select-arrow { " + flat +
         " background-color: transparent; min-width: 40px; padding: 0; color: #9CA3AF; }\n";
  css += "button.select-arrow:disabled { opacity: 0.4; }\n";
  css +=
      ".select-list { background-color: @surface; border: 1px solid @background;"
      " border-radius: 8px; }\n";
  css += ".select-row { padding: 12px 16px; }\n";
  css += ".select-row:hover, .select-row.hovered { background-color: @itemHover; }\n";
  css += ".select-row-label { font-size: 15px; color: @textPrimary; }\n";
  css += ".select-row-tag { font-size: 14px; font-weight: 500; color: #9CA3AF; }\n";
  // Menu entry.
  css += ".menu-entry { padding: 10px; border-radius: 6px; background-color: transparent; }\n";
  css += ".menu-entry.hovered { background-color: @background; }\n";
  css += ".menu-entry-title { font-size: 13px; font-weight: 500; color: @textPrimary; }\n";
  css += ".menu-entry-chevron { color: #9CA3AF; }\n";
  // Feature card.
  css +=
      ".feature-card-icon-tile { background-color: @background; border-radius: 6px;"
      " padding: 6px; }\n";
  css += ".feature-card-title { font-size: 14px; font-weight: 600; color: @textHeading; }\n";
  css += ".feature-card-description { font-size: 10px; color: @mutedForeground; }\n";
  return css;
}

}  // namespace

void ensureControlsCss() { ensureKitCss("ui-controls", controlsCss); }

}  // namespace ui
