#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/discard.h"
#include "ui/images/app_lifecycle.h"
#include "ui/images/gif_image.h"
#include "ui/images/memory_cache.h"
#include "ui/images/network_image_view.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace {

using Phase = ui::CachedNetworkImage::Phase;

class NetworkImages : public ::testing::Test {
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

  ui::NetworkImageView* add(ui::NetworkImageSpec spec) {
    auto* v = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
    v->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*v, false, false);
    v->show_all();
    uitest::settle();
    return v;
  }
  static bool settled(ui::CachedNetworkImage& img) {
    return img.phase() == Phase::shown || img.phase() == Phase::failed;
  }
  void waitFor(ui::CachedNetworkImage& img) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return settled(img); })) << img.options().url;
  }
  ui::NetworkImageSpec spec(const std::string& path, double w, double h, double scale = 1) {
    ui::NetworkImageSpec s;
    s.url = env_->url(path);
    s.width = w;
    s.height = h;
    s.scale = scale;
    return s;
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Box* box_ = nullptr;
};

TEST_F(NetworkImages, AskTheCdnForAThumbnailWithTheRefererAndDecodeAtTheDrawnSize) {
  env_->serve("a.png", uitest::pngBytes(400, 200, 0xFF8B5CF6));
  auto* v = add(spec("a.png", 50, 25, 2));
  ASSERT_EQ(v->kind(), ui::NetworkImageView::Kind::still);
  waitFor(*v->still());
  EXPECT_EQ(v->still()->phase(), Phase::shown) << v->still()->errorText();
  auto requests = env_->requestsTo("a.png");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "imageView2%2F2%2Fw%2F100%2Fh%2F50");
  EXPECT_EQ(requests[0].header("referer"), uitest::kWebOrigin);
  const int dpr = ui::devicePixelRatio();
  EXPECT_EQ(v->still()->image().width, 100 * dpr);  // round(50 x 2 x dpr), not 400
  EXPECT_EQ(v->still()->image().height, 50 * dpr);
  EXPECT_EQ(v->get_allocated_width(), 50);
  EXPECT_EQ(v->get_allocated_height(), 25);
}

TEST_F(NetworkImages, AProcessingSizeIsAskedAsItIs) {
  env_->serve("p.png", uitest::pngBytes(10, 10, 0xFF000000));
  auto s = spec("p.png", 50, 25, 2);
  s.processingWidth = 360;
  s.processingHeight = 240;
  auto* v = add(s);
  waitFor(*v->still());
  EXPECT_EQ(env_->requestsTo("p.png").at(0).query, "imageView2%2F2%2Fw%2F360%2Fh%2F240");
}

TEST_F(NetworkImages, TheSecondViewOfAnAddressMakesNoRequest) {
  env_->serve("a.png", uitest::pngBytes(64, 64, 0xFF22C55E));
  auto* first = add(spec("a.png", 32, 32));
  waitFor(*first->still());
  auto* second = add(spec("a.png", 32, 32));
  // Decoded at that size already: shown at once.
  EXPECT_EQ(second->still()->phase(), Phase::shown);
  // From the disk cache when the decoded copy is gone.
  ui::decodedImageCache().clear();
  auto* third = add(spec("a.png", 32, 32));
  waitFor(*third->still());
  EXPECT_EQ(third->still()->phase(), Phase::shown);
  EXPECT_EQ(env_->requestsTo("a.png").size(), 1u);

  // Rebuilt with the same address: nothing happens.
  auto same = spec("a.png", 32, 32);
  same.fit = ui::BoxFit::contain;
  third->update(same);
  EXPECT_EQ(third->still()->phase(), Phase::shown);
  EXPECT_EQ(env_->requestsTo("a.png").size(), 1u);
}

TEST_F(NetworkImages, FailuresShowTheErrorViewAndNonWebAddressesAreNotFetched) {
  auto errorView = []() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("坏了"); };
  auto s = spec("missing.png", 20, 20);
  s.error = errorView;
  auto* missing = add(s);
  waitFor(*missing->still());
  EXPECT_EQ(missing->still()->phase(), Phase::failed);
  EXPECT_NE(uitest::findLabel(*missing, "坏了"), nullptr);

  for (const std::string bad : {"file:///etc/hosts.png", "images/local.png", "data:image/png,x"}) {
    ui::NetworkImageSpec b;
    b.url = bad;
    b.width = b.height = 20;
    b.error = errorView;
    auto* v = add(b);
    waitFor(*v->still());
    EXPECT_EQ(v->still()->phase(), Phase::failed) << bad;
  }
  for (const auto& r : env_->cdn().requests()) EXPECT_EQ(r.path, "missing.png");
}

TEST_F(NetworkImages, ReplacedPlaceholdersAndRenderersAreFreed) {
  std::unique_ptr<uitest::FreedWatch> placeholder;
  auto s = spec("missing.png", 20, 20);
  s.placeholder = [&]() -> Gtk::Widget* {
    auto* w = Gtk::make_managed<Gtk::Label>("加载中");
    placeholder = std::make_unique<uitest::FreedWatch>(*w);
    return w;
  };
  s.error = []() -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("坏了"); };
  auto* v = add(s);
  waitFor(*v->still());
  ASSERT_NE(placeholder, nullptr);
  testsupport::drainLoop();
  EXPECT_TRUE(placeholder->freed());  // the error view took its place

  uitest::FreedWatch still(*v->still());
  v->update(spec("a.gif", 20, 20));  // another renderer
  testsupport::drainLoop();
  EXPECT_NE(v->gif(), nullptr);
  EXPECT_TRUE(still.freed());
}

TEST_F(NetworkImages, AnAnswerForAnEarlierAddressIsDropped) {
  env_->serve("slow.png", uitest::pngBytes(8, 8, 0xFFFF0000), "image/png", 300);
  env_->serve("fast.png", uitest::pngBytes(8, 8, 0xFF0000FF));
  auto* v = add(spec("slow.png", 8, 8));
  const std::string slowUrl = v->requestUrl();
  v->update(spec("fast.png", 8, 8));
  waitFor(*v->still());
  // The slow download still ends (into the cache); its answer must not replace the picture.
  core::blockOn(core::imageCacheManager()->getFile({slowUrl}));
  uitest::settle();
  EXPECT_EQ(v->still()->options().url.find("fast.png") != std::string::npos, true);
  EXPECT_EQ(uitest::surfacePixel(v->still()->image(), 4, 4) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(NetworkImages, ALoadSharedByTwoViewsEndsForTheOneLeftWhenTheOtherIsDeleted) {
  env_->serve("shared.png", uitest::pngBytes(8, 8, 0xFF0000FF), "image/png", 300);
  auto* gone = add(spec("shared.png", 8, 8));
  auto* kept = add(spec("shared.png", 8, 8));
  ASSERT_EQ(kept->still()->phase(), Phase::loading);
  uitest::FreedWatch watch(*gone);
  ui::discardChild(*box_, *gone);
  testsupport::drainLoop();
  ASSERT_TRUE(watch.freed());
  waitFor(*kept->still());
  EXPECT_EQ(kept->still()->phase(), Phase::shown) << kept->still()->errorText();
  EXPECT_EQ(uitest::surfacePixel(kept->still()->image(), 4, 4) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(env_->requestsTo("shared.png").size(), 1u);
}

TEST_F(NetworkImages, TheEndingChoosesTheRenderer) {
  struct Case {
    const char* path;
    ui::NetworkImageView::Kind kind;
  } cases[] = {
      {"s/a.tgs", ui::NetworkImageView::Kind::sticker},
      {"s/a.TGS", ui::NetworkImageView::Kind::still},  // compared exactly
      {"s/a.gif", ui::NetworkImageView::Kind::gif},
      {"s/noending", ui::NetworkImageView::Kind::still},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::NetworkImageView::kindOf(c.path), c.kind) << c.path;
  }
  auto* sticker = add(spec("s/a.tgs", 60, 60, 2));
  EXPECT_EQ(sticker->requestUrl(), env_->url("s/a.tgs"));  // no thumbnail command
  ASSERT_NE(sticker->sticker(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !env_->requestsTo("s/a.tgs").empty(); }));
  EXPECT_EQ(env_->requestsTo("s/a.tgs")[0].query, "");
  EXPECT_EQ(env_->requestsTo("s/a.tgs")[0].header("referer"), uitest::kWebOrigin);
}

class GifImages : public NetworkImages {};

TEST_F(GifImages, StillPreferenceAsksForThePngFrame) {
  env_->serve("g.gif", uitest::fixture("two_frames.gif"), "image/gif");
  auto s = spec("g.gif", 40, 40, 2);
  s.stillGif = true;
  auto* still = add(s);
  ASSERT_NE(still->gif(), nullptr);
  waitFor(still->gif()->image());
  ASSERT_EQ(env_->requestsTo("g.gif").size(), 1u);
  // The thumbnail command is there already: "/format/png" follows it.
  EXPECT_EQ(env_->requestsTo("g.gif")[0].query, "imageView2%2F2%2Fw%2F80%2Fh%2F80/format/png");
  EXPECT_FALSE(still->gif()->image().animating());

  // Without any command the whole still command is added.
  ui::GifImageOptions bare;
  bare.url = env_->url("g.gif");
  bare.still = true;
  auto* plain = Gtk::make_managed<ui::GifNetworkImage>(bare);
  box_->pack_start(*plain, false, false);
  plain->show_all();
  uitest::settle();
  waitFor(plain->image());
  EXPECT_EQ(env_->requestsTo("g.gif").back().query, "imageView2/2/format/png");
}

TEST_F(GifImages, AHiddenWindowAsksForThePngFrameAndResumingAnimatesAgain) {
  env_->serve("g.gif", uitest::fixture("two_frames.gif"), "image/gif");
  auto* v = add(spec("g.gif", 16, 16));
  waitFor(v->gif()->image());
  EXPECT_TRUE(v->gif()->image().animating());
  EXPECT_EQ(env_->requestsTo("g.gif").back().query, "imageView2%2F2%2Fw%2F16%2Fh%2F16");

  {
    // A tracked window that is hidden puts the application in the background.
    Gtk::Window tracked;
    ui::trackWindowLifecycle(tracked);
    tracked.show();
    uitest::settle();
    tracked.hide();
    uitest::settle();
    EXPECT_EQ(ui::appLifecycle().get(), ui::AppLifecycleState::hidden);
  }
  EXPECT_FALSE(v->gif()->inForeground());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return env_->requestsTo("g.gif").back().query.ends_with("/format/png"); }));
  waitFor(v->gif()->image());
  EXPECT_FALSE(v->gif()->image().animating());

  // Resumed (under Xvfb no window manager hands out the focus, so the state is set here).
  ui::appLifecycle().set(ui::AppLifecycleState::resumed);
  uitest::settle();
  EXPECT_EQ(v->gif()->effectiveUrl(), v->requestUrl());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return v->gif()->image().animating(); }));
  EXPECT_EQ(env_->requestsTo("g.gif").size(), 2u);  // the animation came from the cache
}

TEST_F(GifImages, FramesAdvanceOnTheAppClock) {
  env_->serve("g.gif", uitest::fixture("two_frames.gif"), "image/gif");
  core::ScopedManualClock clock;
  auto* v = add(spec("g.gif", 16, 16));
  waitFor(v->gif()->image());
  ASSERT_TRUE(v->gif()->image().animating());
  auto colour = [&] { return uitest::pixelAt(*v, 8, 8, 0xFFFFFFFF) & 0xFFFFFF; };
  clock.advance(std::chrono::milliseconds(500));  // the fade-in is over
  uitest::settle();
  const ui::Argb first = colour();
  clock.advance(std::chrono::milliseconds(100));
  uitest::settle();
  const ui::Argb second = colour();
  EXPECT_NE(first, second);
  for (ui::Argb c : {first, second}) EXPECT_TRUE(c == 0x8B5CF6u || c == 0x22C55Eu) << std::hex << c;
}

}  // namespace
