// The video page on the real video-player plugin: GStreamer decodes the stand-in's MP4 clip
// from the CDN (with the Referer) and from a local file; a missing video reads "视频加载失败";
// "保存" downloads through the video download.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/channels/video_player.h"
#include "engine/texture_registry.h"
#include "features/chat/views/video_viewer_page.h"
#include "features/agent_cards/views/a2ui_media.h"
#include "features/files/install.h"
#include "features/files/video_download.h"
#include "plugins/video_player_plugin.h"
#include "tests/features/files/media_test_env.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/video_view.h"

// GLib's quark blocks, made under _dl_init once GTK and GStreamer share a process or under
// g_intern_string while GStreamer rebuilds its plugin registry, are never freed on purpose.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:g_intern_string\n";
}

namespace {

using namespace std::chrono_literals;
constexpr auto kVideoWait = 20s;

class VideoViewer : public filestest::MediaTest {
 protected:
  void SetUp() override {
    filestest::MediaTest::SetUp();
    if (!container_) return;
    messenger_ = engine::Messenger::create();
    plugin_ = std::make_unique<plugins::VideoPlayerPlugin>(messenger_, "fakesink sync=true");
    core::setPlatformMessenger(messenger_);
    clip_ = filestest::readFile(TEST_CLIP);
    ASSERT_FALSE(clip_.empty());
  }
  void TearDown() override {
    if (window_) {
      for (auto& d : ui::openDialogs(*anchor_)) d->pop();
      testsupport::drainLoop();
    }
    plugin_.reset();
    core::setPlatformMessenger(nullptr);
    filestest::MediaTest::TearDown();
  }
  chat::VideoViewerPage* open(const std::string& source) {
    route_ = files::openVideoViewer(*container_, *anchor_, source);
    return dynamic_cast<chat::VideoViewerPage*>(route_->content());
  }
  // Asks the player for its position again and again; the latest answer.
  bool positionReaches(chat::VideoViewerPage& page, std::int64_t ms) {
    std::int64_t latest = -1;
    bool asking = false;
    return testsupport::runLoopUntil(
        [&] {
          if (!asking) {
            asking = true;
            [](core::VideoController& c, std::int64_t& out, bool& flag) -> core::Task<void> {
              out = co_await c.position();
              flag = false;
            }(page.controller(), latest, asking)
                                                                        .detach();
          }
          return latest >= ms;
        },
        kVideoWait);
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::VideoPlayerPlugin> plugin_;
  std::shared_ptr<ui::DialogRoute> route_;
  std::string clip_;
};

TEST_F(VideoViewer, PlaysFromTheCdnWithTheRefererAndSeeks) {
  images_->serve("cdn/video/clip.mp4", clip_, "video/mp4");
  chat::VideoViewerPage* page = open(cdnUrl("cdn/video/clip.mp4"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->loading());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page->loading(); }, kVideoWait));
  ASSERT_FALSE(page->failed()) << page->controller().state().error;
  const core::VideoState& s = page->controller().state();
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 180);
  EXPECT_NEAR(static_cast<double>(s.durationMs), 3000, 200);
  const auto requests = images_->requestsTo("cdn/video/clip.mp4");
  ASSERT_FALSE(requests.empty());
  EXPECT_FALSE(requests[0].header("referer").empty());

  // Frames reach the page's view while it plays.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page->videoView()->framesDrawn() > 2; },
                                        kVideoWait));
  EXPECT_NEAR(page->videoView()->frameAspect(), 16.0 / 9, 0.01);
  page->controller().seekTo(2000);
  ASSERT_TRUE(positionReaches(*page, 1900));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page->controller().state().completed; },
                                        kVideoWait));
}

TEST_F(VideoViewer, PlaysALocalFile) {
  const std::string path = dir_.file("clip.mp4");
  g_file_set_contents(path.c_str(), clip_.data(), static_cast<gssize>(clip_.size()), nullptr);
  chat::VideoViewerPage* page = open(path);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page->loading(); }, kVideoWait));
  EXPECT_FALSE(page->failed()) << page->controller().state().error;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page->videoView()->framesDrawn() > 0; },
                                        kVideoWait));
}

TEST_F(VideoViewer, AMissingVideoFailsAndSaveDownloads) {
  chat::VideoViewerPage* page = open(cdnUrl("cdn/video/missing.mp4"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page->loading(); }, kVideoWait));
  EXPECT_TRUE(page->failed());
  page->save();
  EXPECT_TRUE(waitForToast(files::kVideoDownloadFailed));
  route_->pop();
  testsupport::drainLoop();

  images_->serve("cdn/video/saved.mp4", clip_, "video/mp4");
  page = open(cdnUrl("cdn/video/saved.mp4"));
  page->save();
  EXPECT_TRUE(waitForToast(files::kVideoDownloaded));
  EXPECT_EQ(filestest::readFile(downloads_ + "/saved.mp4"), clip_);
}

template <typename W>
W* firstOf(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = firstOf<W>(*child)) return found;
    }
  }
  return nullptr;
}

TEST_F(VideoViewer, ACardVideoLoadsOnlyWhenPlayedAndPlaysWithTheReferer) {
  files::install();
  ASSERT_TRUE(agent_cards::cardMediaSlot());
  EXPECT_EQ(agent_cards::cardMediaSlot()({.url = "/etc/hostname"}), nullptr);
  EXPECT_EQ(agent_cards::cardMediaSlot()({.url = "file:///etc/hostname"}), nullptr);

  images_->serve("cdn/video/card.mp4", clip_, "video/mp4");
  Gtk::Widget* player = agent_cards::cardMediaSlot()({.url = cdnUrl("cdn/video/card.mp4")});
  ASSERT_NE(player, nullptr);
  Gtk::Window holder;
  holder.add(*player);
  holder.show_all();
  testsupport::drainLoop();
  EXPECT_TRUE(images_->requestsTo("cdn/video/card.mp4").empty()) << "a card never plays by itself";

  auto* play = firstOf<Gtk::Button>(*player);
  auto* view = firstOf<ui::VideoView>(*player);
  ASSERT_NE(play, nullptr);
  ASSERT_NE(view, nullptr);
  play->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return view->framesDrawn() > 0; }, kVideoWait));
  const auto requests = images_->requestsTo("cdn/video/card.mp4");
  ASSERT_FALSE(requests.empty());
  EXPECT_FALSE(requests[0].header("referer").empty());
}

}  // namespace
