#include <gtest/gtest.h>

#include "app/menus/context_menu_region.h"
#include "features/chat/views/bubble_slots.h"
#include "features/files/gallery.h"
#include "features/files/image_save.h"
#include "features/files/install.h"
#include "features/files/views/gallery_pager.h"
#include "features/files/views/image_gallery_page.h"
#include "tests/features/files/media_test_env.h"
#include "ui/images/image_viewer.h"
#include "ui/images/zoomable_image.h"

namespace {

using filestest::namesIn;
using filestest::readFile;

// An image message of the history at `sequence`, its picture at cdn/img/<sequence>.png.
proto::MsgListResponseMsgItem imageEntry(const std::string& cdnBase, std::int64_t sequence,
                                         bool recalled = false) {
  proto::MsgListResponseMsgItem m = standin::messageEntry("img-" + std::to_string(sequence), sequence);
  m.set_contenttype(proto::CONTENT_TYPE_IMAGE);
  m.mutable_content()->set_imageurl(cdnBase + "cdn/img/" + std::to_string(sequence) + ".png");
  if (recalled) m.set_isrecall(1);
  return m;
}

class GalleryTest : public filestest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    if (IsSkipped()) return;
    // 40 images at sequences 2, 4, ... 80 (texts between), every 7th recalled.
    std::vector<proto::MsgListResponseMsgItem> history;
    for (int s = 1; s <= 80; ++s) {
      if (s % 2 == 1) {
        history.push_back(standin::messageEntry("t-" + std::to_string(s), s));
        continue;
      }
      history.push_back(imageEntry(service().baseUrl(), s, s % 14 == 0));
      images_->serve("cdn/img/" + std::to_string(s) + ".png",
                     uitest::pngBytes(64, 48, 0xFF000000u | static_cast<ui::Argb>(s * 3000)));
    }
    histories_->setHistory(filestest::kChat, history);
  }

  // The chat's list as the message view holds it: the listed messages from..to, newest first.
  void loadList(int from, int to) {
    std::vector<core::MessageItem> page;
    for (const auto& m : histories_->history(filestest::kChat)) {
      if (m.sequence() >= from && m.sequence() <= to) page.push_back(core::MessageItem::fromListItem(m));
    }
    std::reverse(page.begin(), page.end());
    list()->applySequencePage(0, page, static_cast<std::int64_t>(page.size()));
  }
  core::MessageItem held(const std::string& msgId) { return *list()->findMessage(msgId); }

  files::ImageGalleryPage* open(const std::string& msgId) {
    core::MessageItem tapped;
    tapped.msgId = msgId;
    if (auto m = list()->findMessage(msgId)) tapped = *m;
    files::openImageGallery(*container_, *anchor_, tapped, filestest::kChat, proto::CT_P2P);
    uitest::settle();
    return dynamic_cast<files::ImageGalleryPage*>(
        uitest::findByClass(*window_->window().get_child(), "image-gallery"));
  }
  std::shared_ptr<files::GalleryNotifier> gallery() {
    return container_->get(files::galleryProvider, std::string(filestest::kChat));
  }
  std::vector<std::int64_t> sequences() {
    std::vector<std::int64_t> out;
    for (const auto& m : gallery()->state()) out.push_back(m.sequence);
    return out;
  }
  std::string shownId(files::ImageGalleryPage& page) {
    return gallery()->state()[static_cast<std::size_t>(page.page())].msgId;
  }
  void settleSlide(files::ImageGalleryPage& page) {
    testsupport::runLoopUntil([&] { return !page.pager().sliding(); });
    uitest::settle();
  }
};

TEST_F(GalleryTest, SeedsTheLoadedImagesAndOpensAtTheTappedOne) {
  loadList(41, 60);  // images 42..60, 42 and 56 recalled
  files::ImageGalleryPage* page = open("img-50");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sequences(), (std::vector<std::int64_t>{44, 46, 48, 50, 52, 54, 58, 60}));
  EXPECT_EQ(shownId(*page), "img-50");
  // Only the shown page and its neighbours are held.
  EXPECT_EQ(page->pager().heldCount(), 3);
  auto* shown = dynamic_cast<ui::ZoomableImage*>(page->pager().pageWidget(page->page()));
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return shown->phase() == ui::ZoomableImage::Phase::shown; }));
  EXPECT_EQ(shown->sourceWidth(), 64);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("files/gallery_") +
                              (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                          0xFF000000);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  // A message the list does not hold opens the first image.
  uitest::pressKey(window_->window(), GDK_KEY_Escape);
  uitest::settle();
  page = open("img-999");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->page(), 0);
}

TEST_F(GalleryTest, ForwardOnTheLastPagesOnOrSaysNoMore) {
  loadList(61, 76);  // images 62..76 (70 recalled); newer on the service: 78, 80
  files::ImageGalleryPage* page = open("img-76");
  ASSERT_NE(page, nullptr);
  page->next();  // the last one: more come from the service
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shownId(*page) == "img-78"; }));
  settleSlide(*page);
  EXPECT_EQ(sequences().back(), 80);
  page->next();
  settleSlide(*page);
  EXPECT_EQ(shownId(*page), "img-80");
  page->next();  // the newest: the answer holds only the current image
  ASSERT_TRUE(waitForToast(files::kNoMoreImages));
  EXPECT_EQ(shownId(*page), "img-80");
  const auto requests = service().requestsTo("v1/msg/pic-list-message-by-mid-seq");
  ASSERT_EQ(requests.size(), 2u);
  proto::MsgListBySeqRequest last;
  last.ParseFromString(requests.back().body);
  EXPECT_EQ(last.sequence(), 80);
  EXPECT_EQ(last.beforesize(), 0);
  EXPECT_EQ(last.aftersize(), 10);
  EXPECT_EQ(last.chatid(), filestest::kChat);
}

TEST_F(GalleryTest, BackOnTheFirstJumpsBeforeTheFormerFirstAndRecalledNeverShow) {
  loadList(50, 60);  // images 50..60 (56 recalled)
  files::ImageGalleryPage* page = open("img-50");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->page(), 0);
  page->previous();
  // 10 older images: 30..48 less 42 (recalled); the recalled 56 was never seeded.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shownId(*page) == "img-48"; }));
  EXPECT_EQ(sequences(),
            (std::vector<std::int64_t>{30, 32, 34, 36, 38, 40, 44, 46, 48, 50, 52, 54, 58, 60}));
  // A held copy gives way to the fetched one: one item per msgId.
  core::MessageItem stale = held("img-50");
  stale.nickname = "旧副本";
  gallery()->seed({stale, held("img-52")});
  auto load = gallery()->loadOlderImages(proto::CT_P2P);
  auto run = core::launch(std::move(load));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  int fifties = 0;
  for (const auto& m : gallery()->state()) {
    if (m.msgId != "img-50") continue;
    ++fifties;
    EXPECT_EQ(m.nickname, "对方");
  }
  EXPECT_EQ(fifties, 1);
  // The first image of the chat: nothing older.
  gallery()->seed({core::MessageItem::fromListItem(histories_->history(filestest::kChat)[1])});
  page->previous();
  ASSERT_TRUE(waitForToast(files::kNoMoreImages));
}

TEST_F(GalleryTest, TheViewerSavesItsImage) {
  files::install();
  // The start-up fills the bubbles' taps as well.
  EXPECT_TRUE(chat::bubbleSlots().onFileTap);
  EXPECT_TRUE(chat::bubbleSlots().openImageGallery);
  // PNG bytes behind a ".jpg" address are saved as ".png".
  images_->serve("cdn/photo.jpg", uitest::pngBytes(20, 10, 0xFF3366CCu), "image/jpeg");
  auto route = ui::showImageViewer(*anchor_, cdnUrl("cdn/photo.jpg"));
  uitest::settle();
  auto* region = dynamic_cast<app::ContextMenuRegion*>(
      uitest::findWidget(*window_->window().get_child(), [](Gtk::Widget& w) {
        return dynamic_cast<app::ContextMenuRegion*>(&w) != nullptr;
      }));
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->items().size(), 1u);
  EXPECT_EQ(region->items()[0].label(), files::kSaveImageTitle);
  region->items()[0].onTap();
  ASSERT_TRUE(waitForToast(files::kImageSaved));
  const auto names = namesIn(downloads_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), 32u + 4u);
  EXPECT_TRUE(names[0].ends_with(".png"));
  EXPECT_EQ(readFile(downloads_ + "/" + names[0]), uitest::pngBytes(20, 10, 0xFF3366CCu));
  route->pop();

  // A 404, or any answer but 200, saves nothing and says nothing.
  toasts_->closeAll();
  service().on("GET", "cdn/accepted.jpg", [](const standin::RecordedRequest&) {
    return standin::Reply{202, "image/png", uitest::pngBytes(4, 4, 0xFF000000u)};
  });
  for (const char* path : {"cdn/none.jpg", "cdn/accepted.jpg"}) {
    auto failed = core::launch(files::saveViewedImage(cdnUrl(path), false));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return failed.done(); }));
    EXPECT_FALSE(failed.get()) << path;
  }
  EXPECT_EQ(namesIn(downloads_).size(), 1u);
  EXPECT_FALSE(toastShown(files::kImageSaved));

  // A local file of this device takes the extension of its own name, not of its folder's.
  const std::string folder = dir_.file("v1.2");
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::ofstream(folder + "/picture") << "bytes";
  auto local = core::launch(files::saveViewedImage(folder + "/picture", true));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return local.done(); }));
  EXPECT_TRUE(local.get());
  const auto saved = namesIn(downloads_);
  EXPECT_EQ(std::count_if(saved.begin(), saved.end(),
                          [](const std::string& n) { return n.find('.') == std::string::npos; }),
            1);
  // A path named by a message is never read.
  auto foreign = core::launch(files::saveViewedImage(folder + "/picture", false));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return foreign.done(); }));
  EXPECT_FALSE(foreign.get());
  EXPECT_EQ(namesIn(downloads_).size(), 2u);
  ui::setImageViewerMenu({});
  chat::bubbleSlots() = {};
}

TEST_F(GalleryTest, TheViewerDecodesAgainAsTheZoomGrows) {
  images_->serve("cdn/large.png", uitest::pngBytes(2000, 1500, 0xFF228844u));
  auto route = ui::showImageViewer(*anchor_, cdnUrl("cdn/large.png"));
  uitest::settle();
  auto* viewer = dynamic_cast<ui::ImageViewerPage*>(
      uitest::findByClass(*window_->window().get_child(), "image-viewer"));
  ASSERT_NE(viewer, nullptr);
  ui::ZoomableImage* image = viewer->picture();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return image->phase() == ui::ZoomableImage::Phase::shown; }));
  // Fitted into 1280 x 720: drawn 960 wide, decoded no wider than the box.
  EXPECT_LE(image->image().width, 1280);
  const int fitted = image->image().width;
  image->zoomAround(1.2, 640, 360);  // still within what is held: no new decode
  uitest::settle();
  EXPECT_EQ(image->image().width, fitted);
  image->zoomAround(50, 640, 360);  // clamped to 10: the whole file
  EXPECT_DOUBLE_EQ(image->zoom(), ui::kMaxImageZoom);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return image->image().width == 2000; }));
  image->zoomAround(0.001, 640, 360);
  EXPECT_DOUBLE_EQ(image->zoom(), ui::kMinImageZoom);
  EXPECT_EQ(image->image().width, 2000);  // a smaller zoom keeps what is decoded
  // One request: the full picture, without a thumbnail command.
  const auto requests = images_->requestsTo("cdn/large.png");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "");
  route->pop();
}

TEST(SaveFileType, FromTheBytesAndTheName) {
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(16, '\0');
  EXPECT_EQ(files::detectSaveFileType("http://x/a.jpg", png), "png");
  EXPECT_EQ(files::detectSaveFileType("http://x/a.jpg", ""), "jpeg");
  EXPECT_EQ(files::detectSaveFileType("http://x/a", ""), "png");
}

}  // namespace
