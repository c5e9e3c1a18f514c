#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/cached_image.h"
#include "ui/images/image_carousel.h"

namespace {

using Phase = ui::CachedNetworkImage::Phase;

class Carousel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    env_ = std::make_unique<uitest::ImageEnv>();
    win_ = std::make_unique<uitest::TestWindow>(400, 300);
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    win_->setContent(*box_);
  }
  void TearDown() override {
    win_.reset();
    env_.reset();
  }

  ui::ImageCarousel* add(int images) {
    std::vector<std::string> urls;
    for (int i = 0; i < images; ++i) {
      const std::string path = "c/" + std::to_string(i) + ".png";
      env_->serve(path, uitest::pngBytes(40, 30, 0xFF2080C0 + i));
      urls.push_back(env_->url(path));
    }
    auto* c = Gtk::make_managed<ui::ImageCarousel>(urls, 300, 200);
    c->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*c, false, false);
    box_->show_all();
    uitest::settle();
    return c;
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Box* box_ = nullptr;
};

TEST_F(Carousel, DotsAndArrowsOnlyFromTwoPictures) {
  for (int images : {0, 1, 3}) {
    SCOPED_TRACE(images);
    auto* c = add(images);
    EXPECT_EQ(c->count(), images);
    EXPECT_EQ(c->showsDots(), images >= 2);
    EXPECT_EQ(c->showsArrows(), images >= 2);
    EXPECT_EQ(c->get_allocated_width(), 300);
    EXPECT_EQ(c->get_allocated_height(), 200);
    // Moving a carousel of one or none changes nothing.
    c->next();
    c->previous();
    if (images < 2) EXPECT_EQ(c->current(), 0);
    box_->remove(*c);
    delete c;
  }
}

TEST_F(Carousel, ArrowsLoopBothWaysAndNothingAdvancesByItself) {
  auto* c = add(3);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return c->pageImage(0)->phase() == Phase::shown; }))
      << static_cast<int>(c->pageImage(0)->phase()) << " " << c->pageImage(0)->errorText();
  EXPECT_EQ(c->pageImage(0)->options().url, env_->url("c/0.png"));
  // A second's wait moves nothing.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(c->current(), 0);

  c->previousButton()->clicked();
  EXPECT_EQ(c->current(), 2) << "before the first comes the last";
  c->nextButton()->clicked();
  c->nextButton()->clicked();
  EXPECT_EQ(c->current(), 1);
  c->nextButton()->clicked();
  c->nextButton()->clicked();
  EXPECT_EQ(c->current(), 0) << "after the last comes the first";
  c->showPage(2);
  EXPECT_EQ(c->current(), 2);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return c->pageImage(2)->phase() == Phase::shown; }));
  EXPECT_EQ(env_->requestsTo("c/2.png").size(), 1u);
  // The arrows are named for the accessibility tree.
  EXPECT_EQ(c->previousButton()->get_tooltip_text(), "上一张");
  EXPECT_EQ(c->nextButton()->get_tooltip_text(), "下一张");
}

}  // namespace
