// The quote of each chat: set, replaced, cleared, kept across chats.
#include "features/composer/quoted_message.h"

#include <gtest/gtest.h>

#include "core/state/container.h"

namespace {

// Follows one chat's quote holder through being set, replaced and cleared, with a second chat's
// holder looked at to show that nothing spills over. The quotes are built here with a fixed
// sender, whose name also leads the preview.
composer::QuotedMessage quote(const std::string& msgId, const std::string& text) {
  composer::QuotedMessage q;
  q.msgId = msgId;
  q.senderName = "张伟";
  q.preview = "张伟: " + text;
  return q;
}

TEST(QuotedMessageTest, EachChatKeepsItsOwnQuoteUntilCleared) {
  core::Container container;
  auto chatA = container.get(composer::quotedMessageProvider, "100001");
  EXPECT_FALSE(chatA->state().present());

  chatA->setState(quote("m1", "你好"));
  chatA->setState(quote("m2", "明天见"));
  EXPECT_EQ(chatA->state().msgId, "m2");
  EXPECT_FALSE(container.get(composer::quotedMessageProvider, "100002")->state().present());
  EXPECT_EQ(container.get(composer::quotedMessageProvider, "100001")->state().preview,
            "张伟: 明天见");

  composer::QuotedMessage video = quote("m3", "视频消息");
  // The video fields are filled so that the comparison with a default quote after clearing covers
  // them too.
  video.videoUrl = "https://cdn.example/v.mp4";
  video.videoDuration = 12;
  chatA->setState(video);
  int published = 0;
  // Listening starts after the video quote was set, so the single notification counted belongs to
  // the clearing.
  auto sub = chatA->listen([&](const composer::QuotedMessage&) { ++published; });
  composer::clearQuotedMessage(*chatA);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(chatA->state(), composer::QuotedMessage{});
  EXPECT_FALSE(chatA->state().present());
}

}  // namespace
