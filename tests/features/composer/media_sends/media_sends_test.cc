// The six picked and pasted sends: their keys and MediaInfo, the quote, a refused put and
// its resend, and the pending item's time.
#include "features/composer/media_sends.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/config/media_urls.h"
#include "features/composer/quoted_message.h"
#include "features/files/upload_key.h"
#include "tests/features/composer/media_sends/media_test_env.h"
#include "ui/format/dates.h"

namespace mediatest {
namespace {

using composer::MediaFile;
using composer::MediaTarget;
using Action = core::Task<void> (*)(core::Container&, MediaTarget, MediaFile);

// Calls the six actions directly, without a dialog or a size check before them. Each takes the
// container, the target chat and a MediaFile of path, name and checked size, so one function
// pointer type fits them all and the tests can go through tables.
class MediaSendsTest : public MediaTest {
 protected:
  // Runs the action to its send and returns the pending item's msgId.
  std::string run(Action action, const MediaFile& file, const std::string& chatId = "p1") {
    // Each action must add exactly one item; a second one would make newest() ambiguous.
    const std::size_t before = list(chatId)->messages().size();
    core::blockOn(action(*container_, MediaTarget{chatId, chatTypeOf(chatId)}, file));
    EXPECT_EQ(list(chatId)->messages().size(), before + 1);
    auto top = newest(chatId);
    if (!top) return "";
    // The action can return before the send has its answer, so the status is waited for
    // separately. Callers may then read the request right away.
    EXPECT_TRUE(waitSettled(chatId, top->msgId));
    return top->msgId;
  }
  // g1 is the only group these tests send to; other ids count as one-to-one chats.
  static proto::ChatType chatTypeOf(const std::string& chatId) {
    return chatId == "g1" ? proto::CT_GROUP : proto::CT_P2P;
  }
  // The quote is kept per chat, and the reference is to the live notifier, so its state can be
  // read again after a send.
  composer::QuotedMessageNotifier& quote(const std::string& chatId = "p1") {
    return *container_->get(composer::quotedMessageProvider, chatId);
  }
};

// regex_match wants the whole string, so a digest key such as 32 hex digits followed by ".pdf"
// does not pass for a fresh id.
const std::regex kCompactUuid("[0-9a-f]{32}");

TEST_F(MediaSendsTest, EachActionSendsItsKeyAndMediaInfo) {
  // The upper-case extension tells two rules apart: the key keeps ".PNG" as written, while the
  // MediaInfo carries the lower-case form.
  const std::string png = dir_.file("pic.PNG");
  {
    // A real 3 x 2 PNG: its pixel size goes with the image.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 3, 2);
    pixbuf->fill(0x3366ccff);
    pixbuf->save(png, "png");
  }
  const std::string video = makeFile("clip.mp4", 4000);
  const std::string doc = makeFile("报告.pdf", 3000);
  // Reads the file when the table below is built, so all three files must have been written by
  // then.
  const auto digestKey = [](const std::string& path, const std::string& ext) {
    return files::md5HexOfFile(path) + ext;
  };
  struct Case {
    const char* name;
    Action action;
    std::string path;
    std::string key;  // empty: a fresh compactUuid
    bool checkedSize;
  };
  const std::int64_t checked = 1234;  // what the size check found, unlike the stored size
  // Only the picked file gets a fresh id; the other five are keyed by the MD5 of their content
  // plus the extension. Picked media report the size they were checked with, pasted media the size
  // on disk.
  const std::vector<Case> cases = {
      {"picked image", &composer::sendPickedImage, png, digestKey(png, ".PNG"), true},
      {"pasted image", &composer::sendPastedImage, png, digestKey(png, ".PNG"), false},
      {"picked file", &composer::sendPickedFile, doc, "", true},
      {"pasted file", &composer::sendPastedFile, doc, digestKey(doc, ".pdf"), false},
      {"picked video", &composer::sendPickedVideo, video, digestKey(video, ".mp4"), true},
      {"pasted video", &composer::sendPastedVideo, video, digestKey(video, ".mp4"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = core::fileDisplayName(c.path);
    const std::string msgId = run(c.action, {c.path, name, checked});
    auto sent = item("p1", msgId);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sendStatus, core::MessageSendStatus::success);
    const proto::MsgSendRequest request = requestOf(msgId);
    const proto::MediaInfo& media = request.mediainfo();
    const std::int64_t stored = static_cast<std::int64_t>(std::filesystem::file_size(c.path));
    std::string key;
    // Each content type carries the key in a field of its own. A type that matches none of the
    // three leaves the key empty and fails the checks below.
    if (sent->contentType == proto::CONTENT_TYPE_IMAGE) key = request.content().imagename();
    if (sent->contentType == proto::CONTENT_TYPE_FILE) key = request.content().fileurl();
    if (sent->contentType == proto::CONTENT_TYPE_VIDEO) key = request.content().videourl();
    if (c.key.empty()) {
      EXPECT_TRUE(std::regex_match(key, kCompactUuid)) << key;
    } else {
      EXPECT_EQ(key, c.key);
    }
    EXPECT_TRUE(store_->objects().contains(key));
    EXPECT_EQ(media.storagelocation(), key);
    // The MediaInfo repeats the hash the store holds for the object.
    EXPECT_EQ(media.etag(), store_->objects().at(key).hash);
    // For the picked video this must be 1234 although 4000 bytes are stored, for the pasted one
    // 4000 although 1234 was passed in.
    EXPECT_EQ(media.size(), c.checkedSize ? checked : stored);
    EXPECT_EQ(media.filename(), name);
    EXPECT_EQ(media.extensionstr(), composer::lowerExtension(name));
    if (sent->contentType == proto::CONTENT_TYPE_IMAGE) {
      EXPECT_EQ(media.mimetype(), "image/png");
      EXPECT_EQ(media.width(), 3);
      EXPECT_EQ(media.height(), 2);
    }
    if (sent->contentType == proto::CONTENT_TYPE_FILE) {
      EXPECT_EQ(media.mimetype(), "application/pdf");
      // A file also states its size in the message content, and the two must agree.
      EXPECT_EQ(request.content().filesize(), c.checkedSize ? checked : stored);
    }
    // Images and files leave their address for a quote of the local item; videos do not.
    EXPECT_EQ(list("p1")->uploadedMediaUrls().contains(msgId),
              sent->contentType != proto::CONTENT_TYPE_VIDEO);
  }
}

TEST_F(MediaSendsTest, APickedFileGetsAFreshKeyEachTimeAPastedOneSharesItsKey) {
  const std::string doc = makeFile("a.zip", 2000);
  const MediaFile file{doc, "a.zip", 2000};
  const std::string p1 = run(&composer::sendPickedFile, file);
  const std::string p2 = run(&composer::sendPickedFile, file);
  // Same path, same bytes, and still two keys: the id does not depend on the content.
  EXPECT_NE(requestOf(p1).content().fileurl(), requestOf(p2).content().fileurl());
  const std::string s1 = run(&composer::sendPastedFile, file);
  const std::string s2 = run(&composer::sendPastedFile, file);
  EXPECT_EQ(requestOf(s1).content().fileurl(), requestOf(s2).content().fileurl());
  // Two picks give two objects, and two pastes of the same bytes share one, which makes three.
  EXPECT_EQ(store_->objects().size(), 3u);
}

TEST_F(MediaSendsTest, APickedImageTakesTheQuoteAwayAPastedOneLeavesIt) {
  const std::string png = makeFile("q.png", 500);
  composer::QuotedMessage textQuote;
  textQuote.msgId = "m-text";
  textQuote.preview = "小红: 你好";
  textQuote.senderName = "小红";
  // Starts as a copy of the text quote, so the sender stays the same and the picture fields are
  // what sets it apart.
  composer::QuotedMessage imageQuote = textQuote;
  imageQuote.msgId = "m-image";
  imageQuote.preview = "小红: [图片]";
  imageQuote.imageName = "k.png";
  imageQuote.imageUrl = "https://img.example/k.png";

  quote().setState(textQuote);
  const std::string picked = run(&composer::sendPickedImage, {png, "q.png", 500});
  // The quote is gone from the composer, yet the request and the item still carry it, so it was
  // read before it was cleared.
  EXPECT_FALSE(quote().state().present());
  EXPECT_EQ(requestOf(picked).parentid(), "m-text");
  EXPECT_EQ(item("p1", picked)->content.parent(), "小红: 你好");

  // Has to be set again, since the picked image above took the first quote away.
  quote().setState(imageQuote);
  const std::string pasted = run(&composer::sendPastedImage, {png, "q.png", 500});
  EXPECT_EQ(quote().state(), imageQuote);
  EXPECT_EQ(requestOf(pasted).parentid(), "m-image");
  // For a quoted picture the text is the sender's name and a full-width colon; the "[图片]" of the
  // preview is left out. The local item also gets the picture's address.
  EXPECT_EQ(requestOf(pasted).content().parent(), "小红：");
  EXPECT_EQ(item("p1", pasted)->content.parent(), "小红：");
  EXPECT_EQ(item("p1", pasted)->content.parentimgurl(), "https://img.example/k.png");
}

TEST_F(MediaSendsTest, ARefusedPutFailsTheItemWithItsToastAndTheResendSendsIt) {
  struct Case {
    const char* name;
    Action action;
    std::string file;
    const char* toast;
    proto::ContentType type;
  };
  // One case for each kind, since each has its own toast. Picked and pasted actions are mixed.
  const std::vector<Case> cases = {
      {"image", &composer::sendPastedImage, "r.png", "图片上传失败", proto::CONTENT_TYPE_IMAGE},
      {"file", &composer::sendPickedFile, "r.txt", "文件上传失败", proto::CONTENT_TYPE_FILE},
      {"video", &composer::sendPastedVideo, "r.mp4", "视频上传失败", proto::CONTENT_TYPE_VIDEO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeFile(c.file, 800);
    store_->refusePuts(true);
    core::blockOn(c.action(*container_, {"p1", proto::CT_P2P}, {path, c.file, 800}));
    // Items of earlier cases stay in the list, so the newest is the one this case added.
    auto failed = newest("p1");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->contentType, c.type);
    EXPECT_EQ(failed->sendStatus, core::MessageSendStatus::fail);
    // The item keeps the local path, and the resend below is given nothing but the item and a 0.
    ASSERT_TRUE(failed->failInfo && failed->failInfo->localPath);
    EXPECT_EQ(*failed->failInfo->localPath, path);
    EXPECT_TRUE(waitToast(c.toast));
    EXPECT_TRUE(list("p1")->sentFromThisDevice(failed->msgId));

    // The store must take puts again before the resend, which uploads the same file once more.
    store_->refusePuts(false);
    sender().resendMessage(*failed, 0);
    ASSERT_TRUE(waitSettled("p1", failed->msgId));
    EXPECT_EQ(item("p1", failed->msgId)->sendStatus, core::MessageSendStatus::success);
    // The resend goes out under the msgId of the failed item, so it replaces that item's status
    // instead of adding a message.
    EXPECT_EQ(requestOf(failed->msgId).msgid(), failed->msgId);
  }
  EXPECT_TRUE(store_->violations().empty());
}

TEST_F(MediaSendsTest, AnUnreadableFileFailsTheItemAsWell) {
  // dir_.file() only builds a path. Nothing is written there, so the upload has nothing to read
  // although a size of 9 is passed in.
  const std::string path = dir_.file("gone.txt");
  core::blockOn(
      composer::sendPastedFile(*container_, {"p1", proto::CT_P2P}, {path, "gone.txt", 9}));
  auto failed = newest("p1");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->sendStatus, core::MessageSendStatus::fail);
  EXPECT_TRUE(waitToast("文件上传失败"));
  // The failure comes before the send, so the server hears nothing of this message.
  EXPECT_TRUE(send_->requests().empty());
  // Its bubble shows no upload under way.
  EXPECT_EQ(files::UploadManager::instance().progressOf(failed->msgId), nullptr);
}

TEST_F(MediaSendsTest, APendingItemIsTheUsersOwnMessageOfNowInSeconds) {
  openChat("g1");
  setChatInfo("g1", "", 0, "群里的名字");
  const std::string doc = makeFile("t.txt", 100);
  // Detached rather than run with blockOn, so the test gets control back while the upload is still
  // under way and can look at the pending item.
  composer::sendPickedFile(*container_, {"g1", proto::CT_GROUP}, {doc, "t.txt", 100}).detach();
  auto pending = newest("g1");
  ASSERT_TRUE(pending);
  EXPECT_FALSE(pending->sendStatus.has_value());
  EXPECT_EQ(pending->position, "right");
  EXPECT_EQ(pending->senderId, kMe);
  // The user's own name is shown, not the name set for this group above.
  EXPECT_EQ(pending->nickname, sendertest::kMyName);
  const std::int64_t nowSeconds = ui::wallClockMillis() / 1000;
  // Both sides are in seconds; a time in milliseconds would be off by a factor of a thousand. Two
  // seconds allow for a slow run.
  EXPECT_NEAR(static_cast<double>(pending->sendTime), static_cast<double>(nowSeconds), 2.0);
  // The row reads today: hour and minute only.
  EXPECT_TRUE(std::regex_match(ui::formatShortDate(pending->sendTime, ui::wallClockMillis()),
                               std::regex("[0-9]{1,2}:[0-9]{2}")));
  // While the upload runs the manager has a progress entry for the msgId, which the failed item in
  // the test above no longer has.
  EXPECT_NE(files::UploadManager::instance().progressOf(pending->msgId), nullptr);
  // Waits for the detached task to finish before TearDown takes away the container and the store
  // it uses.
  ASSERT_TRUE(waitSettled("g1", pending->msgId));
}

}  // namespace
}  // namespace mediatest
