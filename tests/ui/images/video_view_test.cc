// VideoView's placing of a frame: contain and cover, mirroring, and the drawn size it reports.
#include "ui/images/video_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/texture_registry.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace {

constexpr ui::Argb kBackdrop = 0xff808080;
constexpr ui::Argb kBlack = 0xff000000;
constexpr ui::Argb kRed = 0xffff0000;
constexpr ui::Argb kBlue = 0xff0000ff;

// 200 by 100: the left half red, the right half blue.
std::shared_ptr<engine::PixelTexture> halves() {
  auto texture = std::make_shared<engine::PixelTexture>();
  const int w = 200, h = 100;
  std::vector<std::uint8_t> px(w * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(y * w + x) * 4];  // BGRA in memory
      p[0] = x < w / 2 ? 0 : 255;
      p[1] = 0;
      p[2] = x < w / 2 ? 255 : 0;
      p[3] = 255;
    }
  }
  texture->pushFrame(w, h, w * 4, px.data());
  return texture;
}

TEST(VideoView, ContainCoverMirrorAndDrawnSize) {
  uitest::TestWindow win(100, 100);
  auto texture = halves();
  const std::int64_t id = engine::TextureRegistry::instance().registerTexture(texture);
  auto* view = Gtk::make_managed<ui::VideoView>(id);
  view->set_size_request(100, 100);
  std::vector<std::pair<int, int>> sizes;
  view->setDrawnSizeListener([&](int w, int h) { sizes.emplace_back(w, h); });
  win.setContent(*view);
  testsupport::drainLoop();
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), std::make_pair(100, 100));

  // Contain: a band of black above and below, red on the left.
  EXPECT_EQ(uitest::pixelAt(*view, 50, 5, kBackdrop), kBlack);
  EXPECT_EQ(uitest::pixelAt(*view, 10, 50, kBackdrop), kRed);
  EXPECT_EQ(uitest::pixelAt(*view, 90, 50, kBackdrop), kBlue);

  // Cover: the frame fills the view; its middle (the seam) is in the middle.
  view->setFit(ui::VideoView::Fit::Cover);
  EXPECT_EQ(uitest::pixelAt(*view, 40, 5, kBackdrop), kRed);
  EXPECT_EQ(uitest::pixelAt(*view, 60, 95, kBackdrop), kBlue);
  EXPECT_EQ(uitest::pixelAt(*view, 2, 50, kBackdrop), kRed);

  // Mirrored: the right half shows on the left.
  view->setMirrored(true);
  EXPECT_EQ(uitest::pixelAt(*view, 10, 50, kBackdrop), kBlue);
  EXPECT_EQ(uitest::pixelAt(*view, 90, 50, kBackdrop), kRed);
  engine::TextureRegistry::instance().unregisterTexture(id);
}

// A producer that scales to the drawn size rounds to even sides: a frame a pixel short of
// the view is placed as it is, its seam sharp, not resampled into a blend.
TEST(VideoView, FrameWithinRoundingOfTheViewIsNotResampled) {
  uitest::TestWindow win(201, 101);
  auto texture = halves();
  const std::int64_t id = engine::TextureRegistry::instance().registerTexture(texture);
  auto* view = Gtk::make_managed<ui::VideoView>(id);
  view->set_size_request(201, 101);
  win.setContent(*view);
  testsupport::drainLoop();
  EXPECT_EQ(uitest::pixelAt(*view, 99, 50, kBackdrop), kRed);
  EXPECT_EQ(uitest::pixelAt(*view, 100, 50, kBackdrop), kBlue);
  EXPECT_EQ(uitest::pixelAt(*view, 200, 50, kBackdrop), kBlack);
  EXPECT_EQ(uitest::pixelAt(*view, 100, 100, kBackdrop), kBlack);
  engine::TextureRegistry::instance().unregisterTexture(id);
}

// 200 by 100 of one colour (ARGB).
std::vector<std::uint8_t> plain(ui::Argb colour) {
  std::vector<std::uint8_t> px(200 * 100 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = colour & 0xff;
    px[i + 1] = (colour >> 8) & 0xff;
    px[i + 2] = (colour >> 16) & 0xff;
    px[i + 3] = 0xff;
  }
  return px;
}

// Once drawn, the view lends images of the frame's size: later frames are written into
// them, never into one a reader still holds.
TEST(VideoView, LaterFramesAreWrittenIntoLentImagesNoneInUse) {
  uitest::TestWindow win(200, 100);
  auto texture = halves();
  const std::int64_t id = engine::TextureRegistry::instance().registerTexture(texture);
  auto* view = Gtk::make_managed<ui::VideoView>(id);
  view->set_size_request(200, 100);
  win.setContent(*view);
  testsupport::drainLoop();
  EXPECT_EQ(uitest::pixelAt(*view, 10, 50, kBackdrop), kRed);
  int lentWidth = 0, lentHeight = 0;
  texture->lentSize(lentWidth, lentHeight);
  ASSERT_EQ(std::make_pair(lentWidth, lentHeight), std::make_pair(200, 100));

  const std::vector<std::uint8_t> blue = plain(kBlue), red = plain(kRed);
  texture->pushFrame(200, 100, 200 * 4, blue.data());
  std::shared_ptr<const engine::PixelFrame> held = texture->frame();
  ASSERT_TRUE(held->lent);
  EXPECT_EQ(uitest::pixelAt(*view, 10, 50, kBackdrop), kBlue);
  // More frames than lent images while the blue one is held: the blue one stays blue.
  for (int i = 0; i < 8; ++i) texture->pushFrame(200, 100, 200 * 4, red.data());
  EXPECT_EQ(held->pixels()[0], 0xff);  // blue, in BGRA
  EXPECT_EQ(held->pixels()[2], 0x00);
  EXPECT_EQ(uitest::pixelAt(*view, 10, 50, kBackdrop), kRed);
  engine::TextureRegistry::instance().unregisterTexture(id);
}

}  // namespace
