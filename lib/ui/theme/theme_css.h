// The one GTK stylesheet of the application, built from the palette.
//
//   ui::addThemeCss("rail", [](const ui::AppPalette&) {
//     return ".nav-rail { background-color: @surface; min-width: 66px; }";
//   });
//   ui::refreshThemeCss();      // after applyPalette(): every open view restyles
//
// The stylesheet starts with one @define-color per palette slot (named as the slot), then
// the parts that views added, in the order they were first added. refreshThemeCss()
// installs the provider on the default screen the first time (application priority) and
// reloads it; GTK then restyles and repaints every widget. A part added after that is
// loaded at once, so a view that brings its rules in its constructor is drawn with them. Views that
// paint by hand with palette() colours redraw from onThemeCssRefreshed(). Main loop only.
#pragma once

#include <functional>
#include <string>

#include "core/state/subscription.h"
#include "ui/theme/palette.h"

namespace ui {

using CssBuilder = std::function<std::string(const AppPalette&)>;

// Adds a part, or replaces the part with the same id (keeping its place).
void addThemeCss(const std::string& id, CssBuilder builder);

void refreshThemeCss();

// "@define-color primary rgba(139,92,246,1.000);" and so on, one line per slot.
std::string paletteColorDefinitions(const AppPalette& p);
// The whole stylesheet for the current palette.
std::string themeCssText();

// Called after every reload of the stylesheet.
core::Subscription onThemeCssRefreshed(std::function<void()> listener);

}  // namespace ui
