// The group pages' snapshots: one PNG in the light palette and one in the dark, under
// snapshots/<name>_light.png and _dark.png.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <string>

#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace groupstest {

inline void snapLightAndDark(Gtk::Widget& widget, const std::string& name) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    const std::string path = uitest::writeSnapshot(
        widget, name + (mode == ui::ChatThemeMode::light ? "_light" : "_dark"),
        ui::palette().surface);
    EXPECT_FALSE(path.empty());
  }
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace groupstest
