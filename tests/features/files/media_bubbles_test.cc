// The file, picture, video, HTML and Markdown bubbles with the thumbnails and the taps that
// the files feature gives them, against the stand-in CDN.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdint>

#include "core/async/manual_clock.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/file_message_bubble.h"
#include "features/chat/views/html_message_bubble.h"
#include "features/chat/views/image_message_bubble.h"
#include "features/chat/views/markdown_message_bubble.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/upload_overlay.h"
#include "features/conversations/current_chat.h"
#include "features/files/chat_download.h"
#include "features/files/gallery.h"
#include "features/files/media_thumbnails.h"
#include "features/files/upload_manager.h"
#include "features/files/views/image_gallery_page.h"
#include "tests/features/files/media_test_env.h"
#include "ui/common/tap_area.h"
#include "ui/text/html_view.h"
#include "ui/text/link_handler.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/cached_image.h"

namespace {

using namespace std::chrono_literals;
using filestest::fileMessage;

// Searches depth first and tests a widget before its children, so root itself can be the hit. With
// several matches the first in child order wins; with none the result is null.
template <typename T>
T* findChild(Gtk::Widget& root) {
  if (auto* hit = dynamic_cast<T*>(&root)) return hit;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* w : c->get_children()) {
      if (T* hit = findChild<T>(*w)) return hit;
    }
  }
  return nullptr;
}

bool hasClass(Gtk::Widget& w, const char* cls) { return w.get_style_context()->has_class(cls); }

// Connects the bubbles to the files feature through the process-wide slots, the way the running
// program would, and records video openings instead of showing a viewer. Slots and uploads outlive
// a test, so they are reset both before and after it.
class MediaBubbles : public filestest::MediaTest {
 protected:
  void SetUp() override {
    filestest::MediaTest::SetUp();
    // The base setup can end early without a container. Returning from it does not end this
    // function, so the check has to be made here.
    if (!container_) return;
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = filestest::kChat;
    row->chatType = proto::CT_P2P;
    container_->get(conversations::currentChatProvider)->setState(row);
    auto& slots = chat::bubbleSlots();
    // Clears what an earlier test may have set, so that exactly the four slots filled below are in
    // use.
    slots = {};
    slots.onFileTap = [](core::Container& c, Gtk::Widget& w, const std::string& chatId,
                         const core::MessageItem& m) {
      files::onFileTap(c, w, files::fileTapOf(c, chatId, m));
    };
    slots.openImageGallery = [](core::Container& c, Gtk::Widget& w, const std::string& chatId,
                                proto::ChatType type, const core::MessageItem& m) {
      files::openImageGallery(c, w, m, chatId, type);
    };
    slots.imageThumbnail = &files::buildImageThumbnail;
    slots.videoThumbnail = &files::buildVideoThumbnail;
    chat::rowSlots() = {};
    // The lambda holds this fixture's address, so TearDown must clear the slot before the fixture
    // is gone.
    chat::rowSlots().openVideoViewer = [this](Gtk::Widget&, const std::string& url) {
      videos_.push_back(url);
    };
    // The manager is shared by the whole process: an upload left under the same message id would
    // make a new bubble start in its uploading state.
    files::UploadManager::instance().clear();
  }
  void TearDown() override {
    // A skipped test has no window, hence no anchor to ask for dialogs. Open dialogs are popped
    // before the base class takes the window down.
    if (window_) {
      for (auto& d : ui::openDialogs(*anchor_)) d->pop();
    }
    chat::bubbleSlots() = {};
    chat::rowSlots() = {};
    files::UploadManager::instance().clear();
    filestest::MediaTest::TearDown();
  }
  // `w` in the window (under the toast overlay), laid out.
  void show(Gtk::Widget& w) {
    // The first call puts a box between the overlay and the anchor, so that the anchor and the
    // shown widget can stand in the same window. Later calls reuse that box.
    if (!holder_) {
      anchor_->reference();  // moved, not destroyed
      toasts_->remove();
      holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      holder_->pack_start(*anchor_, Gtk::PACK_SHRINK);
      anchor_->unreference();
      toasts_->add(*holder_);
    }
    // The shown widgets are managed, so removing one gives up the holder's reference to it. A test
    // must not touch its former widget after showing the next.
    if (shown_) holder_->remove(*shown_);
    shown_ = &w;
    holder_->pack_start(w, Gtk::PACK_SHRINK);
    toasts_->show_all();
    uitest::settle();
  }
  Gtk::Box* holder_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  // Puts the message at the end of the list by giving it the sequence after the last one: if that
  // is 7, the message gets 8. The result is a copy of what the list holds, so later changes to it
  // do not reach the list. The msgId must be set, since the copy is looked up by it.
  core::MessageItem added(core::MessageItem m) {
    m.sequence = list()->lastServerSequence() + 1;
    list()->addMessage(m);
    return *list()->findMessage(m.msgId);
  }
  std::vector<std::string> videos_;
};

// The label is the text after the last dot, in capitals and at most four characters long:
// "archive.tar.gz" gives GZ and "xlsxx" is cut to XLSX. A name without a dot, with nothing after
// it, or empty gives FILE.
TEST(FileTypeLabels, LabelAndColourByName) {
  struct Case {
    const char* name;
    const char* label;
    ui::Argb color;  // 0: the accent colour
  } cases[] = {
      {"report.final.PDF", "PDF", 0xFFE53935}, {"archive.tar.gz", "GZ", 0xFF8D6E63},
      {"notes.", "FILE", 0},                   {"README", "FILE", 0},
      {"movie.webm", "WEBM", 0},               {"table.xlsxx", "XLSX", 0xFF43A047},
      {"", "FILE", 0},                         {"图.JPEG", "JPEG", 0xFF00ACC1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::fileTypeLabel(c.name), c.label) << c.name;
    // The colour is looked up from the finished label, not from the name, so "table.xlsxx" still
    // gets the colour of XLSX. Labels without a colour of their own, such as WEBM, take the accent
    // of the current palette.
    EXPECT_EQ(chat::fileTypeColor(chat::fileTypeLabel(c.name)),
              c.color ? c.color : ui::palette().accent)
        << c.name;
  }
}

// Uploading decides before the other two flags, then a finished download, then a running one. With
// none of them set, the bubble offers the download.
TEST(FileActions, FirstMatchWins) {
  using chat::FileAction;
  struct Case {
    bool uploading, downloaded, downloading;
    FileAction action;
  } cases[] = {
      {true, true, false, FileAction::cancelUpload},
      {true, false, true, FileAction::cancelUpload},
      {false, true, false, FileAction::openSign},
      {false, false, false, FileAction::downloadSign},
      {false, false, true, FileAction::cancelDownload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::fileActionOf(c.uploading, c.downloaded, c.downloading), c.action);
  }
}

TEST_F(MediaBubbles, FileStatesFollowTheMaps) {
  core::MessageItem m = added(fileMessage("f1", "季度总结.pdf", files_->url("cdn/file/a.pdf")));
  // Changes the local copy after the list took the message; the bubble is built from this copy. A
  // negative size is shown as unknown.
  m.content.set_filesize(-1);
  auto* bubble = Gtk::make_managed<chat::FileMessageBubble>(*container_, m);
  show(*bubble);
  EXPECT_EQ(bubble->statusText(), chat::kFileSizeUnknown);
  EXPECT_EQ(bubble->action(), chat::FileAction::downloadSign);

  auto progress = container_->get(files::chatDownloadProgressProvider);
  // Replaces the whole progress map, which is keyed by msgId and counts in percent, while the
  // bubble's fraction runs from 0 to 1: 42.4 becomes 0.424. The bubble follows at once, without a
  // turn of the loop.
  progress->set({{"f1", 42.4}});
  EXPECT_TRUE(bubble->downloading());
  EXPECT_EQ(bubble->action(), chat::FileAction::cancelDownload);
  EXPECT_DOUBLE_EQ(bubble->downloadFraction(), 0.424);
  progress->set({{"f1", 100}});  // complete is not downloading
  EXPECT_FALSE(bubble->downloading());
  // Progress of 100 does not make the file a downloaded one. This message has no download record,
  // so the action goes back to the download sign.
  EXPECT_EQ(bubble->action(), chat::FileAction::downloadSign);

  // Uploading wins over a download done before.
  core::MessageItem own = m;
  own.msgId = "f2";
  own.position = "right";
  // A record with a path marks the file as downloaded before, so that two states compete in this
  // bubble.
  own.downloadRecord = core::DownloadRecord{};
  own.downloadRecord->downloadPath = "/tmp/x.pdf";
  // Asking for the progress stream registers the upload. It is done before the bubble is built, so
  // the bubble finds itself uploading from the start.
  auto stream = files::UploadManager::instance().progressFor("f2");
  auto* uploading = Gtk::make_managed<chat::FileMessageBubble>(*container_, own);
  show(*uploading);
  EXPECT_EQ(uploading->action(), chat::FileAction::cancelUpload);
  EXPECT_LT(uploading->uploadBarValue(), 0);  // no value yet: no bar
  stream->add(0.5);
  // The value is awaited through the loop, unlike the download map above, whose changes are
  // checked right away.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return uploading->uploadBarValue() > 0; }));
  EXPECT_DOUBLE_EQ(uploading->uploadBarValue(), 0.5);
}

TEST_F(MediaBubbles, CancellingAnUploadRemovesTheMessageAndToasts) {
  core::MessageItem m = added(fileMessage("f3", "a.zip", "/tmp/a.zip"));
  m.position = "right";
  // Registering the id is enough for the bubble to count as uploading. No transfer runs behind it,
  // so what follows comes from the cancel action alone.
  files::UploadManager::instance().progressFor("f3");
  auto* bubble = Gtk::make_managed<chat::FileMessageBubble>(*container_, m);
  show(*bubble);
  ASSERT_NE(bubble->actionTap(), nullptr);
  bubble->actionTap()->activate();
  EXPECT_TRUE(waitForToast(chat::kUploadCancelledToast));
  // The removal is awaited, since the message may still be in the list when the toast appears.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !list()->findMessage("f3"); }));
}

TEST_F(MediaBubbles, ATapDownloadsWithProgressAndOpensThenATapCancels) {
  standin::StreamedBody slow;
  slow.size = 2 * 1024 * 1024;
  slow.chunkBytes = 16 * 1024;
  // 2 MiB in chunks of 16 KiB makes 128 chunks, so at 5 ms each the download lasts about 0.6
  // seconds. That leaves the loop time to see it running, yet it still ends within the test.
  slow.chunkDelay = 5ms;
  files_->serveFile("cdn/file/doc.pdf", slow);
  core::MessageItem m = added(fileMessage("f4", "doc.pdf", files_->url("cdn/file/doc.pdf")));
  auto* bubble = Gtk::make_managed<chat::FileMessageBubble>(*container_, m);
  show(*bubble);
  bubble->tap();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return bubble->downloading(); }));
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(opened_.size(), 1u);
  // The file is saved under the message's file name in the download folder, and finishing a tapped
  // download opens it once.
  EXPECT_EQ(opened_[0], downloads_ + "/doc.pdf");
  EXPECT_FALSE(bubble->downloading());

  // A second, slow file: a tap while it downloads cancels it.
  slow.size = 8 * 1024 * 1024;
  // 8 MiB makes 512 chunks, about 10 seconds at 20 ms each, so the second tap surely meets a
  // download that is still running.
  slow.chunkDelay = 20ms;
  files_->serveFile("cdn/file/big.pdf", slow);
  core::MessageItem big = added(fileMessage("f5", "big.pdf", files_->url("cdn/file/big.pdf")));
  auto* second = Gtk::make_managed<chat::FileMessageBubble>(*container_, big);
  show(*second);
  second->tap();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return second->downloading(); }));
  // Installed once the download is under way, so that its start is not held up by a clock the test
  // moves by hand.
  core::ScopedManualClock clock;
  // The same tap that started the download now cancels it, because the bubble's action has changed
  // in between.
  second->tap();
  ASSERT_TRUE(waitForToast(files::kDownloadCancelled));
  ASSERT_TRUE(waitIdle());
  clock.advance(10ms);
  EXPECT_FALSE(second->downloading());
  EXPECT_EQ(second->action(), chat::FileAction::downloadSign);
}

TEST_F(MediaBubbles, AFailedDownloadReturnsToTheSign) {
  standin::StreamedBody cut;
  cut.size = 400 * 1024;
  // The body breaks off after 100 of its 400 KiB, so the failure comes in the middle of the
  // transfer and not as a refused request.
  cut.cutAfter = 100 * 1024;
  files_->serveFile("cdn/file/cut.pdf", cut);
  core::MessageItem m = added(fileMessage("f6", "cut.pdf", files_->url("cdn/file/cut.pdf")));
  auto* bubble = Gtk::make_managed<chat::FileMessageBubble>(*container_, m);
  show(*bubble);
  bubble->tap();
  ASSERT_TRUE(waitForToast(files::kFileDownloadFailed));
  EXPECT_FALSE(bubble->downloading());
  EXPECT_EQ(bubble->action(), chat::FileAction::downloadSign);
  // A partly received file must not be opened.
  EXPECT_TRUE(opened_.empty());
}

// Sends a picture that exists just as a local file, follows its upload and cancels it, then shows
// the same path in a received message.
TEST_F(MediaBubbles, PictureUploadShowsTheLocalFileCircleAndCloseSign) {
  const std::string path = dir_.file("sent.png");
  const std::string png = uitest::pngBytes(80, 60, 0xFF3366CC);
  // The length is passed because PNG data contains zero bytes; with -1 the file would end at the
  // first of them.
  g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr);
  core::MessageItem m;
  m.msgId = "p-own";
  m.contentType = proto::CONTENT_TYPE_IMAGE;
  m.position = "right";
  m.content.set_imageurl(path);
  // Goes in as a sent message, without the server sequence that added() would give it.
  list()->addSentMessage(m);
  auto stream = files::UploadManager::instance().progressFor("p-own");
  auto* bubble = Gtk::make_managed<chat::ImageMessageBubble>(*container_, m, nlohmann::json());
  show(*bubble);
  ASSERT_NE(bubble->media(), nullptr);
  EXPECT_TRUE(hasClass(*bubble->media(), "local-picture"));
  ASSERT_TRUE(bubble->uploadOverlay()->uploading());
  stream->add(0.3);
  // The limit lies a little under the 0.3 that was sent, so the check does not depend on the exact
  // value shown.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return bubble->uploadOverlay()->shownProgress() > 0.29; }));
  bubble->uploadOverlay()->closeSign()->activate();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !list()->findMessage("p-own"); }));

  // Received, the same path shows nothing and opens no file.
  core::MessageItem received = m;
  received.msgId = "p-in";
  // The side decides here: a path is shown as a local picture for an own message, while in a
  // received one it comes from the sender and must not be read on this device.
  received.position = "left";
  auto* other = Gtk::make_managed<chat::ImageMessageBubble>(*container_, added(received),
                                                            nlohmann::json());
  show(*other);
  EXPECT_TRUE(hasClass(*other->media(), "thumbnail-empty"));
  // Uploads are found by msgId, and the one registered above belonged to p-own.
  EXPECT_FALSE(other->uploadOverlay()->uploading());
}

TEST_F(MediaBubbles, TheGalleryHoldsTheLoadedPicturesThatAreNotRecalled) {
  std::vector<core::MessageItem> pictures;
  for (int i = 0; i < 3; ++i) {
    core::MessageItem m;
    m.msgId = "img" + std::to_string(i);
    m.contentType = proto::CONTENT_TYPE_IMAGE;
    m.position = "left";
    // Recalls the middle picture, so a gallery that counted it would show in both the size and the
    // page number below.
    m.isRecall = i == 1 ? 1 : 0;
    m.content.set_imageurl(cdnUrl("cdn/p" + std::to_string(i) + ".png"));
    pictures.push_back(added(m));
  }
  auto* bubble =
      Gtk::make_managed<chat::ImageMessageBubble>(*container_, pictures[2], nlohmann::json());
  show(*bubble);
  bubble->openGallery();
  auto dialogs = ui::openDialogs(*anchor_);
  ASSERT_EQ(dialogs.size(), 1u);
  auto* page = dynamic_cast<files::ImageGalleryPage*>(dialogs[0]->content());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(container_->get(files::galleryProvider, std::string(filestest::kChat))->state().size(),
            2u);
  // Pages count from 0 in the order of the list. With img1 left out, img0 is page 0 and img2, the
  // one tapped, is page 1.
  EXPECT_EQ(page->page(), 1);
  dialogs[0]->pop();
  // Lets the closed dialog go away first, so that the next count of open dialogs finds just the
  // new one.
  testsupport::drainLoop();

  core::MessageItem absent = pictures[0];
  // The content is that of a loaded picture but the list does not know this id. The gallery then
  // opens at its first page instead of failing.
  absent.msgId = "not-loaded";
  auto* stray = Gtk::make_managed<chat::ImageMessageBubble>(*container_, absent, nlohmann::json());
  show(*stray);
  stray->openGallery();
  dialogs = ui::openDialogs(*anchor_);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dynamic_cast<files::ImageGalleryPage*>(dialogs[0]->content())->page(), 0);
}

// The full bar is 240 wide, so 50 percent gives 120 and 0.5 percent gives 1.2, kept as 1. Values
// outside 0 to 100 are not clamped to an end but give no bar: 100.5 yields 0, not 240.
TEST(VideoBar, WidthByProgress) {
  struct Case {
    double progress;
    int width;
  } cases[] = {{50, 120}, {100, 240}, {0, 0}, {100.5, 0}, {-3, 0}, {0.5, 1}};
  for (const Case& c : cases) EXPECT_EQ(chat::videoDownloadBarWidth(c.progress), c.width) << c.progress;
}

TEST_F(MediaBubbles, VideoShowsTheDownloadBarAndOpensOnlyWhatItMay) {
  core::MessageItem m;
  m.msgId = "v1";
  m.contentType = proto::CONTENT_TYPE_VIDEO;
  m.position = "left";
  m.content.set_videourl(cdnUrl("cdn/video/demo/clip1.mp4"));
  m.content.set_videoduration(75);
  // Takes back the list's copy, so that the bubble is built from the message with its sequence.
  m = added(m);
  auto* bubble = Gtk::make_managed<chat::VideoMessageBubble>(*container_, m, nlohmann::json());
  show(*bubble);
  EXPECT_EQ(bubble->downloadBarWidth(), 0);
  // The video bubble reads the same map as the file bubble, by msgId. Removing the entry takes the
  // bar away again.
  container_->get(files::chatDownloadProgressProvider)->set({{"v1", 50}});
  EXPECT_EQ(bubble->downloadBarWidth(), 120);
  container_->get(files::chatDownloadProgressProvider)->set({});
  EXPECT_EQ(bubble->downloadBarWidth(), 0);
  auto* duration = findChild<Gtk::Label>(*bubble->media());
  ASSERT_NE(duration, nullptr);
  // The duration is in seconds: 75 is one minute and 15 seconds.
  EXPECT_EQ(duration->get_text(), "1:15");
  bubble->openViewer();
  ASSERT_EQ(videos_.size(), 1u);

  core::MessageItem local = m;
  local.msgId = "v2";
  // A received message that names a local path instead of a web address. It gets the empty
  // thumbnail, and opening it must not reach the viewer.
  local.content.set_videourl("/home/user/secret.mp4");
  auto* received = Gtk::make_managed<chat::VideoMessageBubble>(*container_, added(local),
                                                               nlohmann::json());
  show(*received);
  EXPECT_TRUE(hasClass(*received->media(), "thumbnail-empty"));
  received->openViewer();
  // Still the one opening from the first bubble.
  EXPECT_EQ(videos_.size(), 1u);
}

// Calls the thumbnail builders directly, without messages, so that the flag for local files can be
// tried both ways with the same path.
TEST_F(MediaBubbles, Thumbnails) {
  Gtk::Widget* empty = files::buildImageThumbnail("", 100, 100, true);
  EXPECT_TRUE(hasClass(*empty, "thumbnail-empty"));
  Gtk::Widget* localVideo = files::buildVideoThumbnail("/tmp/clip.mp4", 3, true, {});
  show(*localVideo);
  auto* box = findChild<Gtk::Box>(*localVideo);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_allocated_width(), files::kLocalVideoBoxWidth);
  EXPECT_EQ(box->get_allocated_height(), files::kLocalVideoBoxHeight);
  EXPECT_TRUE(hasClass(*files::buildVideoThumbnail("/tmp/clip.mp4", 3, false, {}), "thumbnail-empty"));

  // A width of 400 is brought down to 200 and the height shrinks with it: 300 becomes 150. A width
  // of 150 or 0 leaves the height as it is, up to the cap of 4096. Half of 4294967296 is
  // 2147483648, one more than a 32-bit int can hold, so the cap has to be applied before the value
  // is narrowed. A huge width shrinks the height to 0.
  struct Case {
    std::int64_t width, height;
    int boxWidth, boxHeight;
  } cases[] = {{0, 80, 0, 80}, {150, 90, 150, 90}, {400, 300, 200, 150},
               // Sizes no picture has: capped, never negative or undefined.
               {150, 3000000000, 150, 4096}, {400, 4294967296, 200, 4096},
               {400, 9000000000000000000, 200, 4096},
               {INT64_MAX, 400, 200, 0}};
  for (const Case& c : cases) {
    const files::BoxSize size = files::imagePlaceholderSize(c.width, c.height);
    EXPECT_EQ(size.width, c.boxWidth) << c.width;
    EXPECT_EQ(size.height, c.boxHeight) << c.width;
  }

  // The frame request names the first-frame key and carries the Referer.
  Gtk::Widget* web = files::buildVideoThumbnail(cdnUrl("cdn/v/clip.mp4"), 5, false, {});
  show(*web);
  auto* frame = findChild<ui::CachedNetworkImage>(*web);
  ASSERT_NE(frame, nullptr);
  // The slashes of the query are percent-encoded, so the text looked for has %2F in their place.
  EXPECT_NE(frame->options().url.find("vframe%2Fjpg%2Foffset%2F0%2Fw%2F420"), std::string::npos);
  // The thumbnail loads in the background; the recorded requests may be read once the first has
  // arrived.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cdnRequests("cdn/v/clip.mp4") > 0; }));
  const auto requests = images_->requestsTo("cdn/v/clip.mp4");
  EXPECT_EQ(requests[0].query, "vframe%2Fjpg%2Foffset%2F0%2Fw%2F420");
  EXPECT_FALSE(requests[0].header("referer").empty());
}

// Renders the five kinds of bubble on both sides, once in each palette, and writes a snapshot of
// each column. Both pictures are served before any bubble asks for them.
TEST_F(MediaBubbles, Screens) {
  images_->serve("cdn/shot.png", uitest::pngBytes(320, 200, 0xFF4F9DDE));
  const std::string frameUrl = cdnUrl("cdn/video/demo/clip.mp4");
  images_->serve("cdn/video/demo/clip.mp4", uitest::pngBytes(420, 236, 0xFF2E7D32));
  for (ui::ChatThemeMode mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Set before the bubbles are built, so that they are created under the palette they are drawn
    // with.
    uitest::usePalette(mode);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_size_request(700, -1);
    column->set_margin_start(12);
    column->set_margin_end(12);
    int n = 0;
    for (const char* side : {"left", "right"}) {
      auto base = [&](proto::ContentType type) {
        core::MessageItem m;
        // The list keeps the messages of the first pass and the counter starts again for the
        // second. The letter at the end keeps the ids apart: s1l to s10l in light, s1d to s10d in
        // dark.
        m.msgId = std::string("s") + std::to_string(++n) + (mode == ui::ChatThemeMode::dark ? "d" : "l");
        m.contentType = type;
        m.position = side;
        return m;
      };
      core::MessageItem file = base(proto::CONTENT_TYPE_FILE);
      file.content.set_filename("需求文档v2.docx");
      file.content.set_filesize(245760);
      column->pack_start(*Gtk::make_managed<chat::FileMessageBubble>(*container_, added(file)),
                         Gtk::PACK_SHRINK);
      core::MessageItem image = base(proto::CONTENT_TYPE_IMAGE);
      image.content.set_imageurl(cdnUrl("cdn/shot.png"));
      image.content.set_imagewidth(320);
      image.content.set_imageheight(200);
      column->pack_start(*Gtk::make_managed<chat::ImageMessageBubble>(*container_, added(image),
                                                                      nlohmann::json()),
                         Gtk::PACK_SHRINK);
      core::MessageItem video = base(proto::CONTENT_TYPE_VIDEO);
      video.content.set_videourl(frameUrl);
      video.content.set_videoduration(75);
      column->pack_start(*Gtk::make_managed<chat::VideoMessageBubble>(*container_, added(video),
                                                                      nlohmann::json()),
                         Gtk::PACK_SHRINK);
      core::MessageItem html = base(proto::CONTENT_TYPE_HTML);
      html.content.set_text("<p>本周<b>发布说明</b>：<a href=\"https://example.com\">查看详情</a></p>");
      column->pack_start(*Gtk::make_managed<chat::HtmlMessageBubble>(*container_, added(html),
                                                                     nlohmann::json()),
                         Gtk::PACK_SHRINK);
      core::MessageItem md = base(proto::CONTENT_TYPE_MARKDOWN);
      md.content.set_text("## 周报\n- 完成 **上传**\n- `代码` 审查\n\n> 下周继续");
      column->pack_start(*Gtk::make_managed<chat::MarkdownMessageBubble>(*container_, added(md),
                                                                         nlohmann::json()),
                         Gtk::PACK_SHRINK);
    }
    show(*column);
    // The condition is never true, so the loop runs for the whole 1.5 seconds. This gives the
    // pictures time to arrive before the snapshot; the result is of no use.
    testsupport::runLoopUntil([] { return false; }, 1500ms);
    uitest::settle();
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*column, dark ? "chat/media_bubbles_dark" : "chat/media_bubbles_light",
                          ui::palette().background);
  }
  // The palette is shared by the process, so the light one is put back for the tests that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(MediaBubbles, AnHtmlLinkOpensAndATapElsewhereDoesNothing) {
  std::vector<std::string> links;
  // The handler is global and refers to the local vector, so it is cleared at the end of the test.
  ui::setLinkHandler([&](const std::string& url) { links.push_back(url); });
  core::MessageItem m;
  m.msgId = "h1";
  m.contentType = proto::CONTENT_TYPE_HTML;
  m.position = "left";
  m.content.set_text("<p>前文 <a href=\"https://example.com/a\">链接</a> 后文</p>");
  auto* bubble = Gtk::make_managed<chat::HtmlMessageBubble>(*container_, added(m), nlohmann::json());
  show(*bubble);
  // The HTML is not laid out at once; the labels can be searched when the view reports itself
  // ready.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return bubble->htmlView()->ready(); }));
  // Finds the label by its text, because the bubble holds other widgets and may hold other labels.
  auto* label = dynamic_cast<Gtk::Label*>(uitest::findWidget(*bubble, [](Gtk::Widget& w) {
    auto* l = dynamic_cast<Gtk::Label*>(&w);
    return l && std::string(l->get_text()).find("链接") != std::string::npos;
  }));
  ASSERT_NE(label, nullptr);
  // A click beside the link: nothing opens.
  uitest::clickAt(*label, 2, 2);
  uitest::settle();
  EXPECT_TRUE(links.empty());
  gboolean handled = FALSE;
  // The label names its links by their place in the text, as a click on the first one does.
  const std::string markup = label->get_label();
  const auto at = markup.find("href=\"");
  ASSERT_NE(at, std::string::npos);
  // The 6 skips href=" itself, and the length runs up to the closing quote. With the match at 10
  // and the quote at 18, the uri starts at 16 and has 2 characters.
  const std::string uri = markup.substr(at + 6, markup.find('"', at + 6) - at - 6);
  // Emits the signal that GTK sends for a clicked link, so the test need not know where the link
  // is drawn. The last argument receives the handler's answer.
  g_signal_emit_by_name(label->gobj(), "activate-link", uri.c_str(), &handled);
  EXPECT_TRUE(handled);
  // The link handler gets the address from the message, not the label's own name for the link.
  EXPECT_EQ(links, std::vector<std::string>{"https://example.com/a"});
  ui::setLinkHandler({});
}

// The first five entries are the same for all callers, and delete comes last. Edit appears when
// the first flag is set. Recall appears with the first flag, or with the second flag and level 2;
// level 0 with that flag is not enough, and without it even level 100 adds nothing.
TEST(MarkdownMenu, EntriesBySideAndLevel) {
  using V = std::vector<std::string>;
  const V base{"复制", "复制全部", "引用", "转发", "多选"};
  // Appends to a copy of the common entries, so the comparison covers the order of the whole menu.
  auto with = [&](V extra) {
    V v = base;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  EXPECT_EQ(chat::markdownMenuTitles(true, false, 0), with({"编辑", "撤回", "删除"}));
  EXPECT_EQ(chat::markdownMenuTitles(false, true, 2), with({"撤回", "删除"}));
  EXPECT_EQ(chat::markdownMenuTitles(false, true, 0), with({"删除"}));
  EXPECT_EQ(chat::markdownMenuTitles(false, false, 100), with({"删除"}));
}

}  // namespace
