// Previews by content type, for received and sent messages.
#include <gtest/gtest.h>

#include "features/conversations/message_preview.h"
#include "tests/features/conversations/push/push_env.h"

namespace {

using conversations::messagePreview;
using conversations::PreviewSource;
using namespace pushtest;

// Checks how a message becomes the short text shown in its conversation row, first through
// messagePreview alone and then through updatePreviewAfterSend on a loaded list. The direct tests
// cover the label for each content type and the cutting of long text. The fixture tests add what
// depends on the chat: the sender's name in groups, the move to the top and the fields that
// sending leaves alone.
TEST(MessagePreview, EveryContentType) {
  proto::Content content;
  // All cases share this text, so a case that yields a label shows that the text was ignored for
  // its type.
  content.set_text("正文");
  struct Case {
    int type;
    const char* pushed;
    const char* sent;
  };
  // Types 1 and 9 show the text itself and the others a fixed label. Only 14 depends on the
  // source: pushed it has its own label, sent it falls back to the one used for 0.
  const std::vector<Case> cases = {
      {0, "非文本消息", "非文本消息"},      {1, "正文", "正文"},
      {2, "图片消息", "图片消息"},          {3, "Markdown消息", "Markdown消息"},
      {4, "文件消息", "文件消息"},          {5, "表单消息", "表单消息"},
      {6, "文章消息", "文章消息"},          {7, "表情消息", "表情消息"},
      {8, "HTML消息", "HTML消息"},          {9, "正文", "正文"},
      {10, "视频消息", "视频消息"},         {11, "语音消息", "语音消息"},
      {12, "视频通话消息", "视频通话消息"}, {13, "语音通话消息", "语音通话消息"},
      {14, "A2UI消息", "非文本消息"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto type = static_cast<proto::ContentType>(c.type);
    EXPECT_EQ(messagePreview(type, content, PreviewSource::push), c.pushed);
    EXPECT_EQ(messagePreview(type, content, PreviewSource::send), c.sent);
  }
}

// A long text is cut at the row's limit.
TEST(MessagePreview, LongTextsAreShortened) {
  proto::Content content;
  content.set_text(std::string(16 * 1024 * 1024, 'x'));
  // The ellipsis is added after the full limit of characters, not counted within it.
  EXPECT_EQ(messagePreview(proto::CONTENT_TYPE_TEXT, content, PreviewSource::push),
            std::string(conversations::kPreviewTextLimit, 'x') + "…");
}

// Loads two groups without unread messages and one direct chat with 3, so a send that cleared the
// count would show.
class PreviewAfterSendTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("g-2", proto::CT_GROUP, "球队"),
              listed("u-bob", proto::CT_P2P, "鲍勃", 3)});
  }
  core::MessageItem sent(proto::ContentType type, const std::string& text) {
    core::MessageItem item;
    item.contentType = type;
    item.content.set_text(text);
    item.position = "right";
    return item;
  }
};

// g-1 has no entry in infos_, so its name falls back to the user's own nickname; g-2 supplies a
// group name, which wins.
TEST_F(PreviewAfterSendTest, GroupsTakeTheNameInTheGroupWithAColonAndNoBlank) {
  infos_["g-2"] = {"球队", 0, "队长"};
  conversations::updatePreviewAfterSend(*container_, sent(proto::CONTENT_TYPE_TEXT, "集合"),
                                        proto::CT_GROUP, "g-1");
  EXPECT_EQ(row("g-1")->conversationContent, std::string(kMyNickname) + ":集合");
  EXPECT_EQ(order().front(), "g-1");
  conversations::updatePreviewAfterSend(*container_, sent(proto::CONTENT_TYPE_A2UI, ""),
                                        proto::CT_GROUP, "g-2");
  EXPECT_EQ(row("g-2")->conversationContent, "队长:非文本消息");
  EXPECT_EQ(order().front(), "g-2");

  // A direct chat gets the bare label without a name, and sending does not mark it read.
  conversations::updatePreviewAfterSend(*container_, sent(proto::CONTENT_TYPE_IMAGE, ""),
                                        proto::CT_P2P, "u-bob");
  EXPECT_EQ(row("u-bob")->conversationContent, "图片消息");
  EXPECT_EQ(row("u-bob")->unreadCount, 3);
  EXPECT_EQ(row("u-bob")->isAt, 0);
}

}  // namespace
