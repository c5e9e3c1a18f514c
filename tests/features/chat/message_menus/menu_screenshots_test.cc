// Pictures of the message menus for a person to look at: the bubble and the menu it opened,
// for somebody else's message (seen by a group administrator) and the user's own, light and
// dark.
#include <algorithm>
#include <string>

#include "features/chat/views/text_bubble.h"
#include "tests/features/chat/message_menus/menu_test_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace {

using menutest::writeBubbleWithMenu;

// The palette parameter comes from WithParamInterface rather than TestWithParam, because MenuTest
// already supplies the gtest fixture base.
class MenuScreenshots : public menutest::MenuTest,
                        public ::testing::WithParamInterface<ui::ChatThemeMode> {};

TEST_P(MenuScreenshots, MenusOnBothSides) {
  const bool dark = GetParam() == ui::ChatThemeMode::dark;
  // Set before the bubble is built, so that bubble, menu and page background all come from the
  // same palette.
  uitest::usePalette(GetParam());
  openChatOf("g-1", proto::CT_GROUP, 2);
  for (const char* side : {"left", "right"}) {
    SCOPED_TRACE(side);
    auto* bubble = Gtk::make_managed<chat::TextMessageBubble>(
        *container_, item(std::string("m-") + side, proto::CONTENT_TYPE_TEXT, side,
                          std::string(side) == "left" ? "大家好，今天下午三点开会 👋"
                                                      : "收到，我准时到"),
        nlohmann::json{});
    // Keeps the bubble at its natural height instead of stretching it over the space it is given.
    bubble->set_valign(Gtk::ALIGN_START);
    content_->pack_start(*bubble, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    auto* region = dynamic_cast<app::ContextMenuRegion*>(bubble->menuRegion());
    ASSERT_NE(region, nullptr);
    GtkWidget* root = openMenu(*region);
    ASSERT_NE(root, nullptr);
    testsupport::drainLoop();
    // Two sides in two palettes give four names, such as chat/message_menu_left_dark, so no
    // picture overwrites another.
    const std::string name =
        std::string("chat/message_menu_") + side + (dark ? "_dark" : "_light");
    const ui::Argb page = ui::palette().background;
    const std::string path = uitest::writeSnapshot(*bubble, name, page);
    // Needs the menu still open, since it draws from the menu's root; closing therefore comes
    // afterwards.
    writeBubbleWithMenu(*bubble, root, std::string(side) == "right", page, path);
    // The menu is closed and the loop drained before its bubble goes away. Removing the bubble
    // then leaves content_ without it for the other side's picture.
    region->closeMenu();
    testsupport::drainLoop();
    content_->remove(*bubble);
    delete bubble;
  }
  // Puts the light palette back, so a dark run does not colour the tests after it.
  uitest::usePalette(ui::ChatThemeMode::light);
}

INSTANTIATE_TEST_SUITE_P(Palettes, MenuScreenshots,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

}  // namespace
