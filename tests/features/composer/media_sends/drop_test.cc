// Files dropped onto the open chat: kinds, limits and their toasts, the dialogs that are
// not waited for, the send of a confirmed one, and the file item's sizes.
#include <gtest/gtest.h>

#include "features/composer/chat_drop.h"
#include "tests/features/composer/media_sends/media_test_env.h"
#include "ui/theme/palette.h"

namespace mediatest {
namespace {

// Drops are handed straight to the composer's handler, without a pointer or a drag source. The
// chats, limits, object store and dialog window come from MediaTest.
class DropTest : public MediaTest {
 protected:
  void drop(const std::vector<std::string>& paths) {
    // The handler returns while image and file dialogs are still open, so a test can look at them
    // and answer them afterwards.
    core::blockOn(composer::onChatFilesDropped(*container_, paths));
    uitest::settle();
  }
};

TEST(DroppedKind, ByTheExtensionInLowerCase) {
  struct Case {
    const char* path;
    composer::MediaKind kind;
  };
  // Only the part after the last dot counts, in any case: "f.png.zip" is a file, not an image, and
  // a name without a dot is a file too.
  for (const auto& c : std::vector<Case>{{"/x/a.PNG", composer::MediaKind::image},
                                         {"/x/b.jpeg", composer::MediaKind::image},
                                         {"/x/c.WebP", composer::MediaKind::image},
                                         {"/x/d.MOV", composer::MediaKind::video},
                                         {"/x/e.mkv", composer::MediaKind::video},
                                         {"/x/f.png.zip", composer::MediaKind::file},
                                         {"/x/noext", composer::MediaKind::file}}) {
    EXPECT_EQ(composer::droppedKind(c.path), c.kind) << c.path;
  }
}

TEST_F(DropTest, TheLimitTakesItsExactSizeAndRefusesOneByteMoreNamingTheFile) {
  // Matches the 40 that SetUp sets for each kind, so the two sizes below lie exactly on the limit
  // and one byte above it.
  const std::int64_t limit = 40 * files::kBytesPerMegabyte;
  drop({makeFile("a.PNG", limit)});
  auto open = waitConfirmDialogs(1);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_TRUE(dialogShows(*open[0], "a.PNG"));
  // Closed here so that the later counts of dialogs start from none.
  open[0]->cancel();
  EXPECT_TRUE(dialogs().empty());

  drop({makeFile("b.PNG", limit + 1)});
  EXPECT_TRUE(waitToast("图片b.PNG大小超过限制，请选择小于40M图片"));
  EXPECT_TRUE(confirmDialogs().empty());
  // Members get their own limit.
  core::currentUser.set_isvip(1);
  core::UploadSizeLimits limits = core::uploadSizeLimits();
  // Only the members' image limit goes up. The file of 40M and one byte that was just refused now
  // fits, which shows that imageVip is the limit being read.
  limits.imageVip = 41;
  core::setUploadSizeLimits(limits);
  drop({dir_.file("b.PNG")});
  EXPECT_EQ(waitConfirmDialogs(1).size(), 1u);
}

TEST_F(DropTest, ATooLargeItemEndsTheWholeDrop) {
  setLimits(1);
  // The small file is well within the limit and would open a dialog by itself. It comes second, so
  // its absence shows that the handler stopped at the first item.
  drop({makeFile("big.png", 2 * files::kBytesPerMegabyte), makeFile("small.txt", 100)});
  EXPECT_TRUE(waitToast("图片big.png大小超过限制，请选择小于1M图片"));
  EXPECT_TRUE(confirmDialogs().empty());
  EXPECT_TRUE(list("p1")->messages().empty());
}

TEST_F(DropTest, AVideoOnAGroupThatRestrictsItIsRefusedToAnOrdinaryMember) {
  openChat("g1");
  // Between the two halves of this test only the last argument changes: with 0 the video is
  // refused, with 2 it goes out.
  setChatInfo("g1", "1,10", 0);
  drop({makeFile("clip.mp4", 5000)});
  EXPECT_TRUE(waitToast("该群限制发送此类型消息"));
  // Lets work that is still queued run first, so that a late upload or send would show in the
  // checks below.
  testsupport::drainLoop();
  EXPECT_TRUE(list("g1")->messages().empty());
  EXPECT_TRUE(store_->objects().empty());
  EXPECT_TRUE(send_->requests().empty());
  // An administrator may.
  setChatInfo("g1", "1,10", 2);
  drop({dir_.file("clip.mp4")});
  // A video has no dialog to confirm, so its item appears in the chat by itself. Its status is
  // only final after waitSettled.
  auto sent = waitNewest("g1", proto::CONTENT_TYPE_VIDEO);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(waitSettled("g1", sent->msgId));
  EXPECT_EQ(requestOf(sent->msgId).mediainfo().size(), 5000);
}

TEST_F(DropTest, VideosGoOneAfterTheOtherAndAFailedUploadEndsTheDrop) {
  drop({makeFile("a.mp4", 3000), makeFile("b.mkv", 4000)});
  // Both items are in the list as soon as the drop returns.
  ASSERT_EQ(list("p1")->messages().size(), 2u);
  // The later one is the newer message.
  EXPECT_TRUE(newest("p1")->content.videourl().ends_with(".mkv"))
      << newest("p1")->content.videourl();
  EXPECT_TRUE(confirmDialogs().empty());

  // With the list empty, the single message counted below can only come from the second drop.
  list("p1")->clearMessages();
  store_->refusePuts(true);
  // The image is fine and would open a dialog, but it follows a video whose upload is refused, so
  // the handler never gets to it.
  drop({dir_.file("a.mp4"), makeFile("c.png", 500)});
  ASSERT_EQ(list("p1")->messages().size(), 1u);
  EXPECT_EQ(newest("p1")->sendStatus, core::MessageSendStatus::fail);
  EXPECT_TRUE(waitToast("视频上传失败"));
  EXPECT_TRUE(confirmDialogs().empty());
}

TEST_F(DropTest, ThreeImagesOpenThreeDialogsAndOnlyTheConfirmedOneIsSent) {
  drop({makeFile("1.png", 1000), makeFile("2.png", 2000), makeFile("3.png", 3000)});
  auto open = waitConfirmDialogs(3);
  ASSERT_EQ(open.size(), 3u);
  // The last one on top.
  EXPECT_TRUE(dialogShows(*open[2], "3.png"));
  // confirmDialogs() lists the oldest first, so index 1 is the dialog of 2.png. Choosing the
  // middle one shows that each dialog sends its own file and not the first or last of the drop.
  auto* confirm = dynamic_cast<Gtk::Button*>(uitest::findButton(*open[1], "确 认"));
  ASSERT_NE(confirm, nullptr);
  confirm->clicked();
  // Read before anything runs the loop (counting the dialogs settles it), which may let the
  // upload and the send finish.
  auto pending = newest("p1");
  ASSERT_TRUE(pending);
  // No status yet means the send is still under way.
  EXPECT_FALSE(pending->sendStatus.has_value());
  EXPECT_EQ(confirmDialogs().size(), 2u);
  EXPECT_EQ(pending->contentType, proto::CONTENT_TYPE_IMAGE);
  // Until the upload is done the item points at the local file, so the bubble has a picture to
  // show.
  EXPECT_EQ(pending->content.imageurl(), dir_.file("2.png"));
  EXPECT_TRUE(list("p1")->sentFromThisDevice(pending->msgId));
  ASSERT_TRUE(waitSettled("p1", pending->msgId));
  EXPECT_EQ(item("p1", pending->msgId)->sendStatus, core::MessageSendStatus::success);
  ASSERT_EQ(send_->requests().size(), 1u);
  ASSERT_EQ(store_->objects().size(), 1u);
  // Only one object was stored, so the first entry is this image. The request names it by the key,
  // while the list keeps its full address under the msgId.
  const std::string key = store_->objects().begin()->first;
  EXPECT_EQ(requestOf(pending->msgId).content().imagename(), key);
  EXPECT_EQ(list("p1")->uploadedMediaUrls().at(pending->msgId), core::imageUrlForKey(key));
  // The pending item itself became the sent one; no second item was added.
  EXPECT_EQ(list("p1")->messages().size(), 1u);
}

TEST_F(DropTest, AFileShowsItsLocalSizeThenTheStoredOneUnderTheSameMsgId) {
  const std::string path = makeFile("notes.txt", 100);
  drop({path});
  auto open = waitConfirmDialogs(1);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_TRUE(dialogShows(*open[0], "0.10K"));
  // The file grows before the confirm: the item shows what the drop found until the store
  // answers with what it stored.
  std::ofstream(path, std::ios::binary | std::ios::app) << patternBytes(50);
  open[0]->confirm();
  auto pending = newest("p1");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->content.filesize(), 100);
  EXPECT_EQ(pending->content.fileurl(), path);
  ASSERT_TRUE(waitSettled("p1", pending->msgId));
  auto sent = item("p1", pending->msgId);
  // 100 bytes at the drop and 50 appended make 150, now the same in the item, the content and the
  // MediaInfo.
  EXPECT_EQ(sent->content.filesize(), 150);
  EXPECT_EQ(requestOf(pending->msgId).content().filesize(), 150);
  EXPECT_EQ(requestOf(pending->msgId).mediainfo().size(), 150);
  EXPECT_EQ(list("p1")->messages().size(), 1u);
}

TEST_F(DropTest, ScreenshotsOfTheDropDialogs) {
  const std::string picture = dir_.file("风景.png");
  // A real picture, since the bytes makeFile writes are no image the dialog could draw.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 120, 90);
  pixbuf->fill(0x5fb5c4ff);
  pixbuf->save(picture, "png");
  const std::string doc = makeFile("季度报告.pdf", 2500000);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    drop({picture});
    ASSERT_EQ(waitConfirmDialogs(1).size(), 1u);
    uitest::writeSnapshot(*window_->window().get_child(), "composer/drop_image" + suffix,
                          ui::palette().background);
    // Cancelled before the next drop, otherwise the wait for one dialog would end at once and
    // index 0 would still be this one.
    confirmDialogs()[0]->cancel();
    drop({doc});
    ASSERT_EQ(waitConfirmDialogs(1).size(), 1u);
    // The size counts in thousands: 2500000 bytes read 2.50M, where units of 1024 would give
    // 2.38M.
    EXPECT_TRUE(dialogShows(*confirmDialogs()[0], "2.50M"));
    uitest::writeSnapshot(*window_->window().get_child(), "composer/drop_file" + suffix,
                          ui::palette().background);
    confirmDialogs()[0]->cancel();
  }
  EXPECT_TRUE(list("p1")->messages().empty());
}

}  // namespace
}  // namespace mediatest
