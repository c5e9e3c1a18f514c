// Multi-select: who sees the bar's 撤回, the batch recall's limits and question, what a
// success and a refusal leave behind, leaving the mode, and the rows' check boxes.
#include <gtkmm/checkbutton.h>

#include "features/chat/chat_context.h"
#include "features/chat/views/message_row.h"
#include "tests/features/chat/multi_select/multi_select_env.h"
#include "ui/images/memory_cache.h"

namespace {

using multiselecttest::kBatchRecallPath;
using Ids = std::vector<std::string>;

using MultiSelect = multiselecttest::MultiSelectTest;

TEST_F(MultiSelect, RecallButtonFollowsTheSendersAndTheLevel) {
  struct Case {
    const char* name;
    proto::ChatType type;
    int level;
    std::vector<std::string> positions;  // "right": the user's own
    bool shown;
  };
  const std::vector<Case> cases{
      {"own messages only", proto::CT_P2P, 0, {"right", "right"}, true},
      {"one of the other side", proto::CT_P2P, 0, {"right", "left"}, false},
      {"the other side only", proto::CT_P2P, 0, {"left"}, false},
      {"group owner", proto::CT_GROUP, 100, {"left", "right"}, true},
      {"group administrator", proto::CT_GROUP, 2, {"left"}, true},
      {"level-1 member, others'", proto::CT_GROUP, 1, {"left", "right"}, false},
      {"level-1 member, own", proto::CT_GROUP, 1, {"right"}, true},
      {"plain member, others'", proto::CT_GROUP, 0, {"left"}, false},
  };
  chat::MultiSelectBar& b = bar();
  for (const Case& c : cases) {
    openChatOf(std::string("chat-") + c.name, c.type, c.level);
    selection()->clearSelection();
    // Nothing selected: only the owner's and administrators' rule holds.
    const bool moderator = c.type == proto::CT_GROUP && (c.level == 100 || c.level == 2);
    EXPECT_EQ(b.button(chat::kBatchRecallAction) != nullptr, moderator) << c.name << ": empty";
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      auto m = item("m" + std::to_string(i), proto::CONTENT_TYPE_TEXT, c.positions[i]);
      m.sequence = static_cast<std::int64_t>(i) + 1;
      chat::onRowCheckboxChanged(*container_, m, true);
    }
    EXPECT_EQ(b.button(chat::kBatchRecallAction) != nullptr, c.shown) << c.name;
    for (const char* always : {chat::kMakePictureAction, chat::kClearSelectionAction,
                               chat::kLeaveMultiSelectAction}) {
      EXPECT_NE(b.button(always), nullptr) << c.name << " " << always;
    }
  }
  // 取消选择 empties the selection and keeps the mode; 取消 leaves it.
  container_->get(chat::multiSelectModeProvider)->set(true);
  b.button(chat::kClearSelectionAction)->clicked();
  EXPECT_TRUE(selectedIds().empty());
  EXPECT_TRUE(mode());
  chat::onRowCheckboxChanged(*container_, item("m9", proto::CONTENT_TYPE_TEXT, "right"), true);
  b.button(chat::kLeaveMultiSelectAction)->clicked();
  EXPECT_FALSE(mode());
  EXPECT_TRUE(selectedIds().empty());
}

TEST_F(MultiSelect, TenAskElevenAreRefusedBeforeAnythingIsSent) {
  std::vector<proto::MsgListResponseMsgItem> history;
  Ids ids;
  for (int i = 1; i <= 11; ++i) {
    ids.push_back("m" + std::to_string(i));
    history.push_back(own(ids.back(), i, "第" + std::to_string(i) + "条"));
  }
  openPeerChat(history);
  chat::MultiSelectBar& b = bar();
  tick(listed(ids));
  ASSERT_TRUE(mode());
  ASSERT_EQ(selectedIds().size(), 11u);
  ASSERT_NE(b.button(chat::kBatchRecallAction), nullptr);

  b.button(chat::kBatchRecallAction)->clicked();
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(toastTexts(), Ids{chat::kTooManyToRecall});
  EXPECT_EQ(requestsTo(kBatchRecallPath), 0u);

  chat::rowSlots().onRowCheckboxChanged(*container_, *shown("m11"), false);
  b.button(chat::kBatchRecallAction)->clicked();
  ASSERT_TRUE(asks(chat::kBatchRecallTitle));
  EXPECT_TRUE(asks("共 10 条消息将被撤回，此操作不可撤销。"));
  answer(chat::kCloseLabel);
  EXPECT_EQ(requestsTo(kBatchRecallPath), 0u);
  EXPECT_TRUE(mode());
  EXPECT_EQ(selectedIds().size(), 10u);

  // Without the right (a message of the other side in a one-to-one chat): a toast only.
  selection()->clearSelection();
  chat::onRowCheckboxChanged(*container_, item("p1", proto::CONTENT_TYPE_TEXT, "left"), true);
  b.recallSelectedMessages();
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(toastTexts().back(), chat::kNoRecallRight);
  EXPECT_EQ(requestsTo(kBatchRecallPath), 0u);
}

TEST_F(MultiSelect, SuccessMarksEveryIdForgetsThePicturesAndLeaves) {
  images_->serve("pic.png", uitest::pngBytes(120, 120, 0xFF3366CC));
  const std::string url = images_->url("pic.png");
  auto picture = own("m2", 2, "");
  picture.set_contenttype(proto::CONTENT_TYPE_IMAGE);
  picture.mutable_content()->set_imageurl(url);
  auto reply = standin::messageEntry("r4", 4, "回复第三条", actionstest::kPeer);
  reply.set_parentid("m3");
  reply.mutable_content()->set_parent("三");
  openPeerChat({own("m1", 1, "一"), picture, own("m3", 3, "三"), reply});
  ASSERT_TRUE(showPicture(url));
  ASSERT_EQ(images_->requestsTo("pic.png").size(), 1u);

  chat::MultiSelectBar& b = bar();
  tick(listed({"m3", "m1", "m2"}));
  EXPECT_EQ(selectedIds(), (Ids{"m1", "m2", "m3"}));  // sequence order
  // m3 leaves the loaded list meanwhile (a reload of another stretch).
  messages()->removeMessage("m3");

  b.button(chat::kBatchRecallAction)->clicked();
  ASSERT_TRUE(asks("共 3 条消息将被撤回，此操作不可撤销。"));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !mode(); }));
  const auto sent = actions_->batchRecallRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Ids(sent[0].msgids().begin(), sent[0].msgids().end()), (Ids{"m1", "m2", "m3"}));
  EXPECT_TRUE(selectedIds().empty());
  EXPECT_NE(shown("m1")->isRecall, 0);
  EXPECT_NE(shown("m2")->isRecall, 0);
  EXPECT_EQ(shown("m3"), nullptr);
  // The message not in the list still reaches the replies that quote it.
  EXPECT_EQ(shown("r4")->content.parent(), "已撤回消息");
  EXPECT_EQ(conversationList()->findRow(actionstest::kPeer)->conversationContent,
            "你撤回了一条消息");
  // The picture is fetched again: neither cache holds it any more.
  // (the memory copy goes after the disk one)
  ASSERT_TRUE(testsupport::runLoopUntil([] { return ui::decodedImageCache().size() == 0; }));
  ASSERT_TRUE(showPicture(url));
  EXPECT_EQ(images_->requestsTo("pic.png").size(), 2u);
}

TEST_F(MultiSelect, RefusalKeepsModeAndSelectionAndOpeningAChatLeaves) {
  auto earlier = own("m2", 2, "二");
  earlier.set_isrecall(1733000000);
  auto row = openPeerChat({own("m1", 1, "一"), earlier});
  chat::MultiSelectBar& b = bar();
  tick(listed({"m1", "m2"}));
  // The demo's refusal: a batch that holds a message recalled before.
  actions_->refuseRecalledInBatch("所选消息中有已撤回的消息");
  b.button(chat::kBatchRecallAction)->clicked();
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), Ids{"所选消息中有已撤回的消息"});
  EXPECT_TRUE(mode());
  EXPECT_EQ(selectedIds(), (Ids{"m1", "m2"}));
  EXPECT_EQ(shown("m1")->isRecall, 0);
  EXPECT_NE(conversationList()->findRow(actionstest::kPeer)->conversationContent,
            "你撤回了一条消息");

  // Opening a chat (this one again) ends the mode and empties the selection.
  chat::loadChatContext(*container_, row);
  EXPECT_FALSE(mode());
  EXPECT_TRUE(selectedIds().empty());
}

TEST_F(MultiSelect, CheckBoxesOfTwoFailedMessagesAreToldApartByMsgId) {
  openPeerChat({own("m1", 1, "一")});
  auto failed = [](const std::string& id) {
    core::MessageItem m = item(id, proto::CONTENT_TYPE_TEXT, "right", "没发出去");
    m.sequence = 2;  // both carry the same provisional sequence
    m.sendStatus = core::MessageSendStatus::fail;
    return m;
  };
  const core::MessageItem a = failed("local-a");
  const core::MessageItem b = failed("local-b");
  chat::enterMultiSelectWith(*container_, a);
  ASSERT_TRUE(mode());
  auto* rowA = dynamic_cast<chat::MessageRow*>(chat::buildMessageRow(*container_, a, 0));
  auto* rowB = dynamic_cast<chat::MessageRow*>(chat::buildMessageRow(*container_, b, 1));
  content_->pack_start(*rowA, Gtk::PACK_SHRINK);
  content_->pack_start(*rowB, Gtk::PACK_SHRINK);
  uitest::settle();
  ASSERT_NE(rowA->checkBox(), nullptr);
  EXPECT_TRUE(rowA->checkBox()->get_active());  // the menu's message shows as ticked
  rowB->checkBox()->set_active(true);
  EXPECT_EQ(selectedIds(), (Ids{"local-a", "local-b"}));
  rowA->checkBox()->set_active(false);
  EXPECT_EQ(selectedIds(), Ids{"local-b"});
  EXPECT_FALSE(rowA->selected());
  EXPECT_TRUE(rowB->selected());
  EXPECT_TRUE(rowB->checkBox()->get_active());
}

}  // namespace
