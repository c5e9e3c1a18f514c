#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/log/log.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/missing_picture.h"
#include "ui/sticker/tgs_decode.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace {

std::string gzipBytes(const std::string& in) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, in.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A Lottie document that inflates to about `bytes`.
std::string hugeDocument(std::size_t bytes) {
  return R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":10,"h":10,"layers":[],"nm":")" +
         std::string(bytes, 'a') + "\"}";
}

TEST(StickerDecode, GzipIsInflatedWithinTheCapAndPlainJsonPassesThrough) {
  const std::string json = uitest::fixture("move.json");
  ASSERT_FALSE(json.empty());
  EXPECT_TRUE(ui::isGzip(uitest::fixture("move.tgs")));
  EXPECT_FALSE(ui::isGzip(json));
  EXPECT_EQ(nlohmann::json::parse(ui::stickerDocument(uitest::fixture("move.tgs"))),
            nlohmann::json::parse(json));
  EXPECT_EQ(nlohmann::json::parse(ui::stickerDocument(json)), nlohmann::json::parse(json));

  const std::string bomb = gzipBytes(hugeDocument(17 * 1024 * 1024));
  EXPECT_LT(bomb.size(), 100u * 1024);  // tiny on the wire
  EXPECT_THROW(ui::stickerDocument(bomb), ui::StickerDecodeError);
  EXPECT_THROW(ui::gunzipCapped(gzipBytes(std::string(1001, 'x')), 1000), ui::StickerDecodeError);
  EXPECT_EQ(ui::gunzipCapped(gzipBytes(std::string(1000, 'x')), 1000).size(), 1000u);

  const std::string tgs = uitest::fixture("move.tgs");
  EXPECT_THROW(ui::stickerDocument(tgs.substr(0, tgs.size() / 2)), ui::StickerDecodeError);
  EXPECT_THROW(ui::stickerDocument("not json"), ui::StickerDecodeError);
}

TEST(StickerDecode, ImageAssetsLoseTheirFileReferences) {
  nlohmann::json doc = nlohmann::json::parse(uitest::fixture("move.json"));
  doc["assets"] =
      nlohmann::json::array({{{"id", "file"}, {"w", 4}, {"h", 4}, {"u", "/etc/"}, {"p", "passwd"}},
                             {{"id", "inline"},
                              {"w", 4},
                              {"h", 4},
                              {"u", ""},
                              {"p", "data:image/png;base64,AAAA"},
                              {"e", 1}}});
  auto out = nlohmann::json::parse(ui::stickerDocument(doc.dump()));
  EXPECT_EQ(out["assets"][0]["p"], "");
  EXPECT_EQ(out["assets"][0]["u"], "");
  EXPECT_EQ(out["assets"][1]["p"], "data:image/png;base64,AAAA");
}

class Stickers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    env_ = std::make_unique<uitest::ImageEnv>();
    win_ = std::make_unique<uitest::TestWindow>(300, 300);
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    win_->setContent(*box_);
    previousSink_ = core::setAppLogSink([this](std::string_view line) {
      if (line.rfind("Failed to load TGS ", 0) == 0) logged_.emplace_back(line);
    });
  }
  void TearDown() override {
    if (!env_) return;
    core::setAppLogSink(previousSink_);
    win_.reset();
    env_.reset();
  }

  ui::TgsStickerView* add(const std::string& path) {
    auto* v = Gtk::make_managed<ui::TgsStickerView>(env_->url(path), 100.0, 100.0,
                                                    core::refererHeaders());
    v->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*v, false, false);
    v->show();
    uitest::settle();
    return v;
  }
  void waitPlaying(ui::TgsStickerView& v) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return v.playing(); })) << v.url();
    uitest::settle();
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Box* box_ = nullptr;
  core::LogSink previousSink_;
  std::vector<std::string> logged_;
};

TEST_F(Stickers, AGzipStickerRendersFramesThatDiffer) {
  core::ScopedManualClock clock;
  env_->serve("s/move.tgs", uitest::fixture("move.tgs"), "application/octet-stream");
  auto* v = add("s/move.tgs");
  waitPlaying(*v);
  EXPECT_EQ(v->get_allocated_width(), 100);
  EXPECT_EQ(v->totalFrames(), 30u);
  EXPECT_EQ(v->frameIndex(), 0u);
  // The box starts on the left and moves right.
  EXPECT_GT(ui::alphaOf(uitest::pixelAt(*v, 20, 50, 0)), 0.9);
  EXPECT_EQ(ui::alphaOf(uitest::pixelAt(*v, 80, 50, 0)), 0);

  clock.advance(std::chrono::milliseconds(100));  // one frame at 10 per second
  EXPECT_GE(v->frameIndex(), 2u);
  EXPECT_LE(v->frameIndex(), 4u);
  clock.advance(std::chrono::milliseconds(700));
  uitest::settle();
  EXPECT_GT(v->frameIndex(), 20u);
  EXPECT_EQ(ui::alphaOf(uitest::pixelAt(*v, 20, 50, 0)), 0);
  EXPECT_GT(ui::alphaOf(uitest::pixelAt(*v, 80, 50, 0)), 0.9);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(Stickers, PlainJsonPlaysAndAnOversizedOneIsRefused) {
  env_->serve("s/plain.tgs", uitest::fixture("move.json"), "application/json");
  env_->serve("s/bomb.tgs", gzipBytes(hugeDocument(17 * 1024 * 1024)), "application/octet-stream");
  auto* plain = add("s/plain.tgs");
  waitPlaying(*plain);
  auto* bomb = add("s/bomb.tgs");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !logged_.empty(); }));
  EXPECT_FALSE(bomb->playing());
  EXPECT_TRUE(logged_[0].rfind("Failed to load TGS " + env_->url("s/bomb.tgs") + ": ", 0) == 0)
      << logged_[0];
  EXPECT_NE(logged_[0].find('\n'), std::string::npos);
  EXPECT_EQ(bomb->get_allocated_width(), 100);  // an empty box of its size
}

TEST_F(Stickers, OnlyTheLatestAddressShows) {
  env_->serve("s/a.tgs", uitest::fixture("move.tgs"), "application/octet-stream", 200);
  env_->serve("s/b.tgs", uitest::fixture("move.json"), "application/json");
  auto* v = add("s/a.tgs");
  v->update(env_->url("s/b.tgs"), core::refererHeaders());
  EXPECT_EQ(v->loadGeneration(), 2);
  waitPlaying(*v);
  const std::string bFile = *v->file();
  // A finishes later; its result is dropped.
  core::FileRequest a{env_->url("s/a.tgs")};
  core::blockOn(core::imageCacheManager()->getFile(a));
  uitest::settle();
  EXPECT_EQ(*v->file(), bFile);
  EXPECT_EQ(v->loadGeneration(), 2);

  // The same address and equal headers: no new load.
  v->update(env_->url("s/b.tgs"), core::refererHeaders());
  EXPECT_EQ(v->loadGeneration(), 2);
  EXPECT_TRUE(v->playing());
  EXPECT_EQ(env_->requestsTo("s/b.tgs").size(), 1u);
}

TEST_F(Stickers, AFailedDownloadLogsOnceUnlessTheViewIsGone) {
  auto* failing = add("s/missing.tgs");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !logged_.empty(); }));
  EXPECT_EQ(logged_.size(), 1u);
  EXPECT_FALSE(failing->file().has_value());

  env_->cdn().on("GET", "s/late.tgs", [](const standin::RecordedRequest&) {
    return standin::Reply{404, "text/plain", "", std::chrono::milliseconds(100)};
  });
  auto* gone = add("s/late.tgs");
  gtk_widget_destroy(GTK_WIDGET(gone->gobj()));
  core::FileRequest late{env_->url("s/late.tgs")};
  EXPECT_THROW(core::blockOn(core::imageCacheManager()->getFile(late)), core::MediaHttpError);
  uitest::settle();
  EXPECT_EQ(logged_.size(), 1u);
}

// Never an empty box: a failed load shows the missing-picture mark until a new address loads.
TEST_F(Stickers, AFailedLoadShowsTheMarkUntilANewAddressPlays) {
  auto showsMark = [](ui::TgsStickerView& v) {
    // The mark is the palette's secondary text colour (the icon draws it part transparent).
    const ui::Argb ink = ui::palette().textSecondary;
    auto near = [](ui::Argb a, ui::Argb b) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
      }
      return true;
    };
    const int cx = v.get_allocated_width() / 2;
    const int cy = v.get_allocated_height() / 2;
    const int half = ui::kMissingPictureMarkSize / 2;
    for (int y = cy - half; y < cy + half; y += 2) {
      for (int x = cx - half; x < cx + half; x += 2) {
        const ui::Argb p = uitest::pixelAt(v, x, y, 0);
        if (ui::alphaOf(p) > 0.2 && near(p, ink)) return true;
      }
    }
    return false;
  };
  auto* v = add("s/missing.tgs");
  auto* sideless = Gtk::make_managed<ui::TgsStickerView>(env_->url("s/missing.tgs"), std::nullopt,
                                                         std::nullopt, core::refererHeaders());
  sideless->set_halign(Gtk::ALIGN_START);
  box_->pack_start(*sideless, false, false);
  sideless->show();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return v->failed() && sideless->failed(); }));
  uitest::settle();
  EXPECT_TRUE(v->get_style_context()->has_class("sticker-failed"));
  EXPECT_TRUE(v->get_style_context()->has_class("picture-failed"));
  EXPECT_EQ(v->get_allocated_width(), 100);
  EXPECT_TRUE(showsMark(*v));
  EXPECT_EQ(uitest::pixelAt(*v, 2, 2, 0), 0u);
  EXPECT_EQ(sideless->get_allocated_width(), ui::kMissingPictureMinSide);
  EXPECT_EQ(sideless->get_allocated_height(), ui::kMissingPictureMinSide);
  EXPECT_TRUE(showsMark(*sideless));

  env_->serve("s/move.tgs", uitest::fixture("move.tgs"), "application/octet-stream");
  v->update(env_->url("s/move.tgs"), core::refererHeaders());
  EXPECT_FALSE(v->failed());
  waitPlaying(*v);
  EXPECT_FALSE(v->get_style_context()->has_class("sticker-failed"));
  EXPECT_FALSE(showsMark(*v));
}

}  // namespace
