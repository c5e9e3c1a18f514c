// Draws the image widgets in the light and the dark palette into snapshots/images.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/markdown_image.h"
#include "ui/images/network_image_view.h"
#include "ui/images/small_animations.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace {

TEST(ImageSnapshots, ImagesPlaceholdersErrorsAndAnimations) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  for (auto [mode, name] :
       {std::pair{ui::ChatThemeMode::light, "light"}, std::pair{ui::ChatThemeMode::dark, "dark"}}) {
    uitest::ImageEnv env;
    core::ScopedManualClock clock;
    env.serve("photo.png", uitest::pngBytes(300, 200, 0xFF8B5CF6));
    env.serve("s/move.tgs", uitest::fixture("move.tgs"), "application/octet-stream");
    env.cdn().on("GET", "never.png", [](const standin::RecordedRequest&) {
      return standin::Reply{200, "image/png", "x", std::chrono::milliseconds(60000)};
    });
    uitest::TestWindow win(760, 200);
    uitest::usePalette(mode);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    row->set_margin_start(16);
    row->set_margin_top(16);

    ui::NetworkImageSpec photo;
    photo.url = env.url("photo.png");
    photo.width = 120;
    photo.height = 120;
    auto* image = Gtk::make_managed<ui::NetworkImageView>(photo);
    row->pack_start(*image, false, false);

    auto* loading =
        Gtk::make_managed<ui::MarkdownImage>(env.url("never.png"), "", 120.0, 120.0, false);
    row->pack_start(*loading, false, false);
    auto* broken =
        Gtk::make_managed<ui::MarkdownImage>(env.url("broken.png"), "", 140.0, 120.0, false);
    row->pack_start(*broken, false, false);

    auto* sticker = Gtk::make_managed<ui::TgsStickerView>(env.url("s/move.tgs"), 100.0, 100.0,
                                                          core::refererHeaders());
    row->pack_start(*sticker, false, false);

    auto* tile = Gtk::make_managed<Gtk::Overlay>();
    auto* under = Gtk::make_managed<Gtk::Label>("闪光");
    under->set_size_request(100, 100);
    under->get_style_context()->add_class("snapshot-tile");
    tile->add(*under);
    auto* shimmer = Gtk::make_managed<ui::ShimmerSweep>();
    tile->add_overlay(*shimmer);
    row->pack_start(*tile, false, false);
    auto* indicator = Gtk::make_managed<ui::PlayingIndicator>();
    row->pack_start(*indicator, false, false);

    win.setContent(*row);
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return image->still()->phase() == ui::CachedNetworkImage::Phase::shown &&
             sticker->playing() &&
             broken->image()->still()->phase() == ui::CachedNetworkImage::Phase::failed;
    }));
    clock.advance(std::chrono::milliseconds(1000));  // fades over, sticker and sweep moved
    uitest::settle();
    uitest::writeSnapshot(*row, std::string("images/widgets_") + name, ui::palette().background);
    // The photo fills its box with its colour once the fade is over.
    EXPECT_EQ(uitest::pixelAt(*image, 60, 60, 0xFFFFFFFF), 0xFF8B5CF6u);
  }
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
