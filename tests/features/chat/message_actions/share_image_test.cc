// The share picture: a scrolled column of real rows saved through the file saver plugin as
// a PNG of the whole column at 4x (rows out of view too, bands seamless), a tall column at
// a lowered ratio, and "文件错误" when the saver fails.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "features/chat/share_image.h"
#include "features/chat/views/message_row.h"
#include "plugins/file_saver_plugin.h"
#include "tests/features/chat/message_actions/actions_test_env.h"
#include "tests/features/chat/message_actions/share_rows.h"
#include "ui/images/cached_image.h"

namespace {

constexpr int kColumnWidth = 700;
constexpr int kViewHeight = 400;

class ShareImage : public actionstest::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    if (IsSkipped()) return;
    openPeerChat({});
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    downloads_ = std::make_unique<testsupport::TempDir>();
  }
  void TearDown() override {
    saver_.reset();
    if (messenger_) core::setPlatformMessenger(nullptr);
    ActionsTest::TearDown();
  }

  void useSaver(const std::string& directory) {
    saver_ = std::make_unique<plugins::FileSaverPlugin>(messenger_, directory);
  }

  // A 700 wide column of rows for `messages` in a 400 high scrolled window, scrolled to
  // its end; the column once its pictures are in.
  Gtk::Box& column(const std::vector<core::MessageItem>& messages) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_size_request(kColumnWidth, kViewHeight);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      box->pack_start(*chat::buildMessageRow(*container_, messages[i], static_cast<int>(i)),
                      Gtk::PACK_SHRINK);
    }
    scroller->add(*box);
    content_->pack_start(*scroller, Gtk::PACK_SHRINK);
    scroller->show_all();
    uitest::settle();
    std::vector<ui::CachedNetworkImage*> images;
    uitest::findWidget(*box, [&](Gtk::Widget& w) {
      if (auto* i = dynamic_cast<ui::CachedNetworkImage*>(&w)) images.push_back(i);
      return false;
    });
    // Stickers come from the CDN; avatars may fail (the stand-in has none), which is fine.
    for (auto* i : images) {
      EXPECT_TRUE(testsupport::runLoopUntil([&] {
        return i->phase() == ui::CachedNetworkImage::Phase::shown ||
               i->phase() == ui::CachedNetworkImage::Phase::failed;
      }));
      if (i->options().url.find("sticker.png") != std::string::npos) {
        EXPECT_EQ(i->phase(), ui::CachedNetworkImage::Phase::shown);
      }
    }
    clock_.advance(std::chrono::seconds(2));  // past every fade-in
    auto adjustment = scroller->get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    uitest::settle();
    return *box;
  }

  // Saves and waits for its toast; the files of the downloads folder.
  std::vector<std::filesystem::path> save(Gtk::Widget& boundary) {
    auto run = core::launch(chat::saveShareImage(boundary));
    EXPECT_TRUE(finished(run));
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(downloads_->path())) {
      for (const auto& e : std::filesystem::directory_iterator(downloads_->path())) {
        files.push_back(e.path());
      }
    }
    return files;
  }

  std::string sticker() {
    images_->serve("sticker.png", uitest::pngBytes(120, 120, 0xFFF2B84B));
    return images_->url("sticker.png");
  }

  core::ScopedManualClock clock_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::FileSaverPlugin> saver_;
  std::unique_ptr<testsupport::TempDir> downloads_;
};

struct Pixbuf {
  GdkPixbuf* p = nullptr;
  explicit Pixbuf(const std::string& path) : p(gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {}
  ~Pixbuf() {
    if (p) g_object_unref(p);
  }
  int width() const { return gdk_pixbuf_get_width(p); }
  int height() const { return gdk_pixbuf_get_height(p); }
  // RGB of one pixel.
  std::uint32_t at(int x, int y) const {
    const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) +
                       x * gdk_pixbuf_get_n_channels(p);
    return (px[0] << 16) | (px[1] << 8) | px[2];
  }
};

// The column drawn at once onto one surface at `ratio` over `background`: what the bands
// must add up to.
std::vector<std::uint32_t> reference(Gtk::Widget& w, int ratio, ui::Argb background) {
  const int width = w.get_allocated_width() * ratio;
  const int height = w.get_allocated_height() * ratio;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                       (background & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_scale(cr, ratio, ratio);
  gtk_widget_draw(w.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) out.push_back(row[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  return out;
}

TEST(ShareImageRatio, LoweredUntilThePictureFits) {
  for (auto [height, ratio] : std::vector<std::pair<int, int>>{{1, 4},
                                                               {8191, 4},
                                                               {8192, 3},
                                                               {10922, 3},
                                                               {10923, 2},
                                                               {16383, 2},
                                                               {16384, 1},
                                                               {32767, 1},
                                                               {32768, 0},
                                                               {0, 0}}) {
    EXPECT_EQ(chat::shareImageRatio(height), ratio) << height;
  }
}

TEST_F(ShareImage, TheWholeColumnAtFourTimesInDownloads) {
  useSaver(downloads_->path());
  Gtk::Box& box = column(sharerows::shareMessages(10, sticker()));
  const int width = box.get_allocated_width();
  const int height = box.get_allocated_height();
  ASSERT_GT(height, kViewHeight);  // rows out of view
  ASSERT_GT(height * chat::kShareImageRatio, chat::kShareImageBandRows);  // more than a band

  const auto files = save(box);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kShareImageSaved});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("[0-9a-f]{32}\\.png")))
      << files[0];
  Pixbuf png(files[0].string());
  ASSERT_NE(png.p, nullptr);
  ASSERT_EQ(png.width(), width * 4);
  ASSERT_EQ(png.height(), height * 4);

  // Band by band, the same picture as one drawing of the whole column.
  uitest::settle();
  const std::vector<std::uint32_t> whole = reference(box, 4, ui::palette().dialogSurface);
  std::size_t differing = 0;
  for (int y = 0; y < png.height(); ++y) {
    for (int x = 0; x < png.width(); ++x) {
      if (png.at(x, y) != whole[static_cast<std::size_t>(y) * png.width() + x]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
  // The first rows, scrolled out of view, are drawn: the top band is not background only.
  std::size_t inked = 0;
  const std::uint32_t background = ui::palette().dialogSurface & 0xFFFFFF;
  for (int y = 0; y < kViewHeight; ++y) {
    for (int x = 0; x < png.width(); x += 4) inked += png.at(x, y) != background;
  }
  EXPECT_GT(inked, 100u);
  std::filesystem::create_directories("/work/screenshots/chat");
  std::filesystem::copy_file(files[0], "/work/screenshots/chat/share_image_10_rows.png",
                             std::filesystem::copy_options::overwrite_existing);

  // A second save does not overwrite the first.
  EXPECT_EQ(save(box).size(), 2u);
}

TEST_F(ShareImage, ATallColumnIsSavedAtALowerRatioATallerOneNotAtAll) {
  useSaver(downloads_->path());
  Gtk::Box& tall = column(sharerows::shortShareMessages(400));
  const int height = tall.get_allocated_height();
  const int ratio = chat::shareImageRatio(height);
  ASSERT_GT(height * chat::kShareImageRatio, chat::kMaxShareImageHeight);
  ASSERT_GE(ratio, 1);
  ASSERT_LT(ratio, chat::kShareImageRatio);

  const auto files = save(tall);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kShareImageSaved});
  ASSERT_EQ(files.size(), 1u);
  Pixbuf png(files[0].string());
  ASSERT_NE(png.p, nullptr);
  EXPECT_EQ(png.width(), tall.get_allocated_width() * ratio);
  EXPECT_EQ(png.height(), height * ratio);
  EXPECT_LE(png.height(), chat::kMaxShareImageHeight);
  toasts_->closeAll();
  std::filesystem::remove(files[0]);
  tall.get_parent()->get_parent()->hide();

  // Past the limit even at 1: nothing is written.
  Gtk::Box& taller = column(sharerows::shareMessages(400, sticker()));
  ASSERT_GT(taller.get_allocated_height(), chat::kMaxShareImageHeight);
  EXPECT_TRUE(save(taller).empty());
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kShareImageFileError});
}

TEST_F(ShareImage, AFailingSaverOrAHiddenColumnGivesAFileError) {
  // The downloads folder cannot be made: a file is in its place.
  const std::string blocked = downloads_->file("blocked");
  g_file_set_contents(blocked.c_str(), "x", 1, nullptr);
  useSaver(blocked + "/downloads");
  Gtk::Box& box = column(sharerows::shareMessages(4, sticker()));
  save(box);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kShareImageFileError});
  toasts_->closeAll();

  // Nothing shown, nothing to draw.
  useSaver(downloads_->path());
  box.hide();
  uitest::settle();
  const auto files = save(box);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kShareImageFileError});
  for (const auto& f : files) EXPECT_EQ(f.filename(), "blocked");
}

}  // namespace
