// "@Ta" through the composer's fill of the rows' mention slot: the open chat's composer
// text gets the sender's mention token at the caret and the composer the focus.
#include "features/composer/mention_text_controller.h"
#include "features/composer/row_mention.h"
#include "tests/features/chat/message_row/row_test_env.h"

namespace {

using rowtest::kGroupId;

class MentionTest : public rowtest::MessageRowTest {};

TEST_F(MentionTest, MentionGoesIntoTheOpenChatsComposerAndFocusesIt) {
  composer::installRowMention();
  openChat(kGroupId, proto::CT_GROUP);
  auto controller = container_->get(composer::mentionTextControllerProvider, kGroupId);
  auto focus = container_->get(composer::composerFocusNodeProvider);
  const int focusBefore = focus->focusRequests();
  chat::onAvatarMenuSelected(*container_, {kGroupId, proto::CT_GROUP, 0}, {"", "42", "小明"},
                             "@Ta");
  // A composer that never had a selection: exactly the mention.
  EXPECT_EQ(controller->text(), "@小明(42) ");
  ASSERT_EQ(controller->mentions().size(), 1u);
  EXPECT_EQ(controller->mentions()[0].userId, "42");
  EXPECT_GT(focus->focusRequests(), focusBefore);

  // With a caret in the draft, the mention goes in at the caret.
  controller->setText("你好呀", composer::TextSelection::collapsed(2));
  chat::onAvatarMenuSelected(*container_, {kGroupId, proto::CT_GROUP, 0}, {"", "7", "阿花"}, "@Ta");
  EXPECT_EQ(controller->text(), "你好@阿花(7) 呀");
  chat::rowSlots().mentionInComposer = nullptr;
}

}  // namespace
