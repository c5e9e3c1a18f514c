// Forms, stickers and uploaded images, files and videos: what goes out and what the
// answer adds to the item; the video duration lookup.
#include <nlohmann/json.hpp>

#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/config/settings.h"
#include "features/composer/video_duration.h"
#include "tests/features/composer/typed_sends/typed_sends_test_env.h"

namespace sendertest {
namespace {

// Follows forms, stickers and uploaded media from the send call to the answered item, and tests
// how a video's length is read. A test sends, looks at the row in the list, waits until it
// settles, and compares the recorded request with what the item now holds. Images, files and
// videos need their pending row first, because their send calls are given its id. The form test
// also passes the same user twice and expects a single mention.
TEST_F(TypedSendsTest, FormGoesWithItsJsonAndMentionsAndNoQuote) {
  proto::Instruction form;
  form.set_id(21);
  form.set_name("报名");
  form.set_instructiontype(5);
  proto::User1 a;
  a.set_userid("a");
  sender().sendFormMessage(R"({"name":"小明"})", proto::CT_BOT, "b1", form, {a, a});
  auto echo = newest("b1");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->contentType, proto::CONTENT_TYPE_FORM);
  EXPECT_EQ(echo->content.formjson(), R"({"name":"小明"})");
  EXPECT_EQ(echo->instruction.name, "报名");
  EXPECT_EQ(echo->parentId, "");
  ASSERT_TRUE(waitSettled("b1", echo->msgId));

  const proto::MsgSendRequest& r = send_->requests().at(0);
  EXPECT_EQ(r.contenttype(), proto::CONTENT_TYPE_FORM);
  EXPECT_EQ(r.instructionid(), 21);
  EXPECT_EQ(r.parentid(), "");
  EXPECT_EQ(r.content().formjson(), R"({"name":"小明"})");
  EXPECT_EQ(r.content().at_size(), 1);
  EXPECT_EQ(item("b1", echo->msgId)->sendStatus, core::MessageSendStatus::success);
}

TEST_F(TypedSendsTest, StickerShowsItsAddressButSendsOnlyTheKey) {
  composer::QuotedMessage quote;
  quote.msgId = "q1";
  quote.preview = "小红: 哈哈";
  sender().sendExpressionMessage("sticker/e9.png", proto::CT_GROUP, "g1", {}, "e9", 0, 0, quote);
  auto echo = newest("g1");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->contentType, proto::CONTENT_TYPE_EXPRESSION);
  EXPECT_EQ(echo->content.imageurl(), core::imageUrlForKey("sticker/e9.png"));
  EXPECT_EQ(echo->parentId, "q1");
  ASSERT_TRUE(waitSettled("g1", echo->msgId));

  const proto::MsgSendRequest& r = send_->requests().at(0);
  // This tests presence, not content, so even an empty address in the request would fail.
  EXPECT_FALSE(r.content().has_imageurl());
  EXPECT_EQ(r.content().imagename(), "sticker/e9.png");
  EXPECT_EQ(r.content().expressionid(), "e9");
  EXPECT_EQ(r.content().stickerid(), 0);
  EXPECT_EQ(r.content().stickerpackid(), 0);
  // The quote travels in two places: its preview text inside the content and its id in parentid.
  EXPECT_EQ(r.content().parent(), "小红: 哈哈");
  EXPECT_EQ(r.parentid(), "q1");
}

TEST_F(TypedSendsTest, UploadedMediaGetTheirAddressesOnSuccess) {
  serveAvInfo("v1.mp4", R"({"format":{"duration":"15.96"}})");
  proto::MediaInfo media;
  media.set_filename("clip.mp4");
  media.set_size(2048);

  addPending("g1", "img-1", proto::CONTENT_TYPE_IMAGE);
  sender().sendImageMessage("i1.png", proto::CT_GROUP, "g1", {}, "/tmp/i1.png", "img-1", media, {});
  addPending("g1", "file-1", proto::CONTENT_TYPE_FILE);
  sender().sendFileMessage("f1.pdf", "报告.pdf", 4096, proto::CT_GROUP, "g1", {}, "file-1", media);
  addPending("g1", "vid-1", proto::CONTENT_TYPE_VIDEO);
  sender().sendVideoMessage(proto::CT_GROUP, "g1", {}, "v1.mp4", "vid-1", media);
  // The three sends start without waiting for each other, so their answers may come in any order;
  // waiting by id and looking requests up by id keeps the checks independent of it.
  for (const char* id : {"img-1", "file-1", "vid-1"}) ASSERT_TRUE(waitSettled("g1", id)) << id;

  EXPECT_EQ(item("g1", "img-1")->content.imagename(), "i1.png");
  // The answer turns the key into the CDN base plus the key in the item, while the request checked
  // below still holds the bare f1.pdf.
  EXPECT_EQ(item("g1", "file-1")->content.fileurl(), std::string(kFileBase) + "f1.pdf");
  EXPECT_EQ(item("g1", "file-1")->content.filename(), "报告.pdf");
  EXPECT_EQ(item("g1", "vid-1")->content.videourl(), videoBase() + "v1.mp4");
  // The lookup answers the string "15.96", which is cut down to 15 and not rounded to 16.
  EXPECT_EQ(item("g1", "vid-1")->content.videoduration(), 15);
  for (const char* id : {"img-1", "file-1", "vid-1"}) {
    EXPECT_EQ(item("g1", id)->sendStatus, core::MessageSendStatus::success) << id;
  }

  // The request carries the key and the media information.
  EXPECT_EQ(requestOf("img-1").content().imagename(), "i1.png");
  EXPECT_EQ(requestOf("img-1").mediainfo().filename(), "clip.mp4");
  EXPECT_EQ(requestOf("file-1").content().fileurl(), "f1.pdf");
  EXPECT_EQ(requestOf("file-1").content().filesize(), 4096);
  EXPECT_EQ(requestOf("vid-1").content().videourl(), "v1.mp4");
  // The duration lookup asks the store with the CDN's Referer.
  auto avinfo = service_->requestsTo("video/v1.mp4");
  // One video gives one lookup; the image and the file must not cause any under this path.
  ASSERT_EQ(avinfo.size(), 1u);
  EXPECT_EQ(avinfo[0].query, "avinfo");
  EXPECT_EQ(avinfo[0].header("referer"), core::refererHeaders().at("Referer"));
}

// Nothing serves missing.mp4, so the lookup yields no duration. The send must still go through
// with a duration of 0, leaving a log entry as the only sign.
TEST_F(TypedSendsTest, AVideoWithoutAKnownDurationIsStillSent) {
  addPending("g1", "vid-2", proto::CONTENT_TYPE_VIDEO);
  sender().sendVideoMessage(proto::CT_GROUP, "g1", {}, "missing.mp4", "vid-2", {});
  ASSERT_TRUE(waitSettled("g1", "vid-2"));
  EXPECT_EQ(item("g1", "vid-2")->sendStatus, core::MessageSendStatus::success);
  EXPECT_EQ(item("g1", "vid-2")->content.videoduration(), 0);
  EXPECT_NE(std::find(log_.begin(), log_.end(), composer::kVideoDurationUnknown), log_.end());
}

// The duration may come as a string or a number, and both are cut to whole seconds, 12.9 to 12.
// Text, a negative value, a missing field or a format that is not an object gives nullopt rather
// than 0, so the caller can tell unknown from very short.
TEST(VideoDuration, WholeSecondsOfTheFormatsDuration) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> seconds;
  };
  const std::vector<Case> cases = {
      {R"({"format":{"duration":"15.96"}})", 15},
      {R"({"format":{"duration":12.9}})", 12},
      {R"({"format":{"duration":"7"}})", 7},
      {R"({"format":{"duration":"abc"}})", std::nullopt},
      {R"({"format":{"duration":"-3"}})", std::nullopt},
      {R"({"format":{}})", std::nullopt},
      {R"({"streams":[]})", std::nullopt},
      {R"({"format":"x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    // Parsing throws on malformed JSON, so each case has to be valid JSON; they vary the shape,
    // not the syntax.
    EXPECT_EQ(composer::durationOfAvInfo(nlohmann::json::parse(c.json)), c.seconds) << c.json;
  }
}

}  // namespace
}  // namespace sendertest
