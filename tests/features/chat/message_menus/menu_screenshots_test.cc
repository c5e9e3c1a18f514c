// Pictures of the message menus for a person to look at: the bubble and the menu it opened,
// for somebody else's message (seen by a group administrator) and the user's own, light and
// dark.
#include <cairo.h>

#include <algorithm>
#include <string>

#include "features/chat/views/text_bubble.h"
#include "tests/features/chat/message_menus/menu_test_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace {

constexpr int kShotMargin = 16;
constexpr int kShotMenuIndent = 40;  // the pointer lands inside the bubble

// The bubble, and under it the menu where the pointer opened it, drawn into one picture at
// `path` (the bubble's side decides which edge both keep to).
void writeBubbleWithMenu(Gtk::Widget& bubble, GtkWidget* menu, bool own, ui::Argb background,
                         const std::string& path) {
  const int bw = bubble.get_allocated_width(), bh = bubble.get_allocated_height();
  const int mw = gtk_widget_get_allocated_width(menu), mh = gtk_widget_get_allocated_height(menu);
  const int width = std::max(bw, kShotMenuIndent + mw) + 2 * kShotMargin;
  const int height = bh + mh + 2 * kShotMargin;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ui::redOf(background), ui::greenOf(background), ui::blueOf(background));
  cairo_paint(cr);
  cairo_save(cr);
  cairo_translate(cr, own ? width - kShotMargin - bw : kShotMargin, kShotMargin);
  gtk_widget_draw(GTK_WIDGET(bubble.gobj()), cr);
  cairo_restore(cr);
  cairo_translate(cr, own ? width - kShotMargin - kShotMenuIndent - mw
                          : kShotMargin + kShotMenuIndent,
                  kShotMargin + bh);
  gtk_widget_draw(menu, cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  cairo_surface_destroy(surface);
}

class MenuScreenshots : public menutest::MenuTest,
                        public ::testing::WithParamInterface<ui::ChatThemeMode> {};

TEST_P(MenuScreenshots, MenusOnBothSides) {
  const bool dark = GetParam() == ui::ChatThemeMode::dark;
  uitest::usePalette(GetParam());
  openChatOf("g-1", proto::CT_GROUP, 2);
  for (const char* side : {"left", "right"}) {
    SCOPED_TRACE(side);
    auto* bubble = Gtk::make_managed<chat::TextMessageBubble>(
        *container_, item(std::string("m-") + side, proto::CONTENT_TYPE_TEXT, side,
                          std::string(side) == "left" ? "大家好，今天下午三点开会 👋"
                                                      : "收到，我准时到"),
        nlohmann::json{});
    bubble->set_valign(Gtk::ALIGN_START);
    content_->pack_start(*bubble, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    auto* region = dynamic_cast<app::ContextMenuRegion*>(bubble->menuRegion());
    ASSERT_NE(region, nullptr);
    GtkWidget* root = openMenu(*region);
    ASSERT_NE(root, nullptr);
    testsupport::drainLoop();
    const std::string name =
        std::string("chat/message_menu_") + side + (dark ? "_dark" : "_light");
    const ui::Argb page = ui::palette().background;
    const std::string path = uitest::writeSnapshot(*bubble, name, page);
    writeBubbleWithMenu(*bubble, root, std::string(side) == "right", page, path);
    region->closeMenu();
    testsupport::drainLoop();
    content_->remove(*bubble);
    delete bubble;
  }
  uitest::usePalette(ui::ChatThemeMode::light);
}

INSTANTIATE_TEST_SUITE_P(Palettes, MenuScreenshots,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

}  // namespace
