#include "ui/images/markdown_image.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include "core/async/launch.h"
#include "core/imagecache/remote_file_info.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/network_image_view.h"

namespace {

class MarkdownImages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    env_ = std::make_unique<uitest::ImageEnv>();
    other_ = std::make_unique<standin::StandinService>();  // another host than the CDN
    win_ = std::make_unique<uitest::TestWindow>(600, 400);
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    win_->setContent(*box_);
  }
  void TearDown() override {
    win_.reset();
    other_.reset();
    env_.reset();
  }

  ui::MarkdownImage* add(const std::string& src, bool insideLink = false) {
    auto* m = Gtk::make_managed<ui::MarkdownImage>(src, "图片", 80.0, 60.0, insideLink);
    m->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*m, false, false);
    box_->show_all();
    uitest::settle();
    return m;
  }
  // A HEAD answer of the other host.
  void head(const std::string& path, const std::string& type, std::int64_t length) {
    other_->on("HEAD", path, [type, length](const standin::RecordedRequest&) {
      return standin::Reply{200, type, "", {}, {{"Content-Length", std::to_string(length)}}};
    });
  }
  // Waits until the HEAD answer was handled.
  void settleProbe(ui::MarkdownImage& m) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !m.probing(); }));
    uitest::settle();
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<standin::StandinService> other_;
  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Box* box_ = nullptr;
};

TEST_F(MarkdownImages, AnImageOnTheCdnShowsWithoutAProbe) {
  env_->serve("m.png", uitest::pngBytes(80, 60, 0xFF8B5CF6));
  auto* m = add(env_->url("m.png"));
  EXPECT_TRUE(m->isCdn());
  EXPECT_TRUE(m->shown());
  EXPECT_TRUE(m->get_visible());
  EXPECT_TRUE(env_->cdn().requestsTo("m.png").empty() ||
              env_->cdn().requestsTo("m.png")[0].method == "GET");
  EXPECT_EQ(m->get_allocated_width(), 80);
}

TEST_F(MarkdownImages, OtherHostsShowOnlyImagesBelow25MiB) {
  struct Case {
    const char* path;
    const char* type;
    std::int64_t length;
    bool shows;
  } cases[] = {
      {"below.png", "image/png", 26214399, true},
      {"exact.png", "image/png", 26214400, false},
      {"thirty.png", "image/png", 30 * 1000 * 1000, false},
      {"page.png", "text/html", 100, false},
  };
  for (const Case& c : cases) {
    head(c.path, c.type, c.length);
    auto* m =
        Gtk::make_managed<ui::MarkdownImage>(other_->baseUrl() + c.path, "", 80.0, 60.0, false);
    EXPECT_TRUE(m->isHttp());
    EXPECT_FALSE(m->isCdn());
    EXPECT_TRUE(m->probing());
    EXPECT_FALSE(m->shown()) << "shown before the answer: " << c.path;
    m->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*m, false, false);
    box_->show_all();
    settleProbe(*m);
    EXPECT_EQ(m->shown(), c.shows) << c.path;
    EXPECT_EQ(m->get_mapped(), c.shows) << c.path;
    if (c.shows) {
      EXPECT_EQ(m->get_allocated_height(), 60) << c.path;
    }
    EXPECT_EQ(other_->requestsTo(c.path)[0].header("referer"), uitest::kWebOrigin);
  }
}

TEST_F(MarkdownImages, RelativeAndNonWebSourcesNeverShowOrAsk) {
  for (const std::string src : {"images/a.png", "asset:images/a.png", "data:image/png;base64,AA",
                                "file:///etc/passwd", "httpx://example.com/a.png"}) {
    auto* m = add(src);
    EXPECT_FALSE(m->isHttp()) << src;
    EXPECT_FALSE(m->shown()) << src;
    EXPECT_FALSE(m->get_mapped()) << src;
  }
  EXPECT_TRUE(env_->cdn().requests().empty());
  EXPECT_TRUE(other_->requests().empty());
}

TEST_F(MarkdownImages, AFailedProbeOrAGoneViewLeavesItHidden) {
  other_->on("HEAD", "err.png", [](const standin::RecordedRequest&) {
    return standin::Reply{500, "image/png", "", {}, {{"Content-Length", "10"}}};
  });
  for (const std::string& src :
       {other_->baseUrl() + "err.png", std::string("http://127.0.0.1:1/unreachable.png")}) {
    auto* m = add(src);
    settleProbe(*m);
    EXPECT_FALSE(m->shown()) << src;
  }

  // A view destroyed while its probe runs takes the answer with it.
  other_->on("HEAD", "late.png", [](const standin::RecordedRequest&) {
    return standin::Reply{
        200, "image/png", "", std::chrono::milliseconds(100), {{"Content-Length", "10"}}};
  });
  auto* late = add(other_->baseUrl() + "late.png");
  ASSERT_TRUE(late->probing());
  gtk_widget_destroy(GTK_WIDGET(late->gobj()));
  // A second probe of the address ends after the first answer was sent.
  auto info = core::blockOn(core::fetchRemoteFileInfo(other_->baseUrl() + "late.png"));
  EXPECT_EQ(info.contentType, "image/png");
  uitest::settle();
}

TEST_F(MarkdownImages, ALoadErrorShowsItsText) {
  const std::string src = env_->url("gone.png");
  auto* m = add(src);
  ASSERT_TRUE(m->shown());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return m->image()->still()->phase() == ui::CachedNetworkImage::Phase::failed; }));
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*m, "Error loading image: " + src), nullptr);
}

TEST_F(MarkdownImages, TapOpensTheViewerExceptInsideALink) {
  env_->serve("v.png", uitest::pngBytes(40, 40, 0xFF22C55E));
  auto* linked = add(env_->url("v.png"), true);
  linked->tap();
  EXPECT_TRUE(ui::openDialogs(*box_).empty());
  auto* plain = add(env_->url("v.png"));
  plain->tap();
  auto dialogs = ui::openDialogs(*box_);
  ASSERT_EQ(dialogs.size(), 1u);
  uitest::settle();
  EXPECT_EQ(dialogs[0]->content()->get_allocated_width(), 600);  // the whole window
  dialogs[0]->pop();
}

}  // namespace
