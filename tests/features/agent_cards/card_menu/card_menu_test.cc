// The agent card's message menu through a real card against the stand-in service: the
// entries by side, chat type and level, copy of the raw text, the quote, 删除 at once (and
// its failure), an edit the service refuses changing nothing, and the reply preview's
// locate.
#include "features/agent_cards/card_menu.h"

#include <string>
#include <vector>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/chat/message_edit_dialog.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/features/chat/message_menus/menu_test_env.h"

namespace {

using actionstest::kPeer;
using menutest::MenuTest;

// Plain text, one surface, plain text. The edit test relies on this making three items in the
// card.
const std::string kCardText = "天气如下：\n" + cardtest::createSurface("w") +
                              cardtest::textComponents("w", "晴 12°C") + "\n祝好";

class CardMenu : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A skip in the base SetUp returns from that function only, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    agent_cards::installAgentCardMenu();
  }

  // Builds a list entry as the service would send it. The sender and the position both follow
  // `own`, and the content type is what turns the text into a card. A parent id also adds the
  // quoted line that the reply preview shows.
  static proto::MsgListResponseMsgItem card(const std::string& msgId, std::int64_t sequence,
                                            bool own, const std::string& parentId = "") {
    proto::MsgListResponseMsgItem m =
        own ? ActionsTest::own(msgId, sequence, kCardText)
            : standin::messageEntry(msgId, sequence, kCardText, kPeer);
    m.set_position(own ? "right" : "left");
    m.set_contenttype(proto::CONTENT_TYPE_A2UI);
    if (!own) m.mutable_sender()->set_sendernickname(actionstest::kPeerName);
    if (!parentId.empty()) {
      m.set_parentid(parentId);
      m.mutable_content()->set_parent("王五: 上一条");
    }
    return m;
  }
  // The message must already be in the open chat, because shown() is dereferenced here. The window
  // is shown and the loop drained so that the bubble is laid out before a menu is opened on it.
  // The bubble belongs to `content_`.
  agent_cards::A2uiMessageBubble& bubbleOf(const std::string& msgId) {
    auto* bubble = Gtk::make_managed<agent_cards::A2uiMessageBubble>(*container_, *shown(msgId));
    content_->pack_start(*bubble, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    return *bubble;
  }
  static app::ContextMenuRegion& menuOf(agent_cards::A2uiMessageBubble& bubble) {
    // Throws because ASSERT can't be used in a function that returns a value; the test then fails
    // here and not on a null pointer.
    if (!bubble.menuRegion()) throw std::runtime_error("the card has no menu");
    return *bubble.menuRegion();
  }
  // Null when no question is open, and also when the open one holds something other than the edit
  // dialog.
  chat::MessageEditDialog* editDialog() {
    auto q = question();
    if (!q) return nullptr;
    return dynamic_cast<chat::MessageEditDialog*>(uitest::findWidget(
        *q->content(),
        [](Gtk::Widget& w) { return dynamic_cast<chat::MessageEditDialog*>(&w) != nullptr; }));
  }
};

TEST_F(CardMenu, EntriesBySideChatAndLevel) {
  struct Case {
    const char* what;
    bool own;
    proto::ChatType chatType;
    int level;
    std::vector<std::string> entries;
  };
  // In these cases 编辑 appears for the user's own card alone. 撤回 appears for the own card, and for
  // another's card in a group from level 1 up; level 2 in a bot chat doesn't bring it.
  const std::vector<Case> cases = {
      {"own, one to one",
       true,
       proto::CT_P2P,
       0,
       {"复制全部", "引用", "转发", "多选", "编辑", "撤回", "删除"}},
      {"another's, group, level 0",
       false,
       proto::CT_GROUP,
       0,
       {"复制全部", "引用", "转发", "多选", "删除"}},
      {"another's, group, level 1",
       false,
       proto::CT_GROUP,
       1,
       {"复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"another's, group, owner",
       false,
       proto::CT_GROUP,
       100,
       {"复制全部", "引用", "转发", "多选", "撤回", "删除"}},
      {"another's, bot chat, level 2",
       false,
       proto::CT_BOT,
       2,
       {"复制全部", "引用", "转发", "多选", "删除"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::MessageItem m = core::MessageItem::fromListItem(card("x", 1, c.own));
    EXPECT_EQ(agent_cards::agentCardMenuEntries(m, c.chatType, c.level), c.entries);
  }
  // The real menu of a card in a group where the user moderates.
  openPeerChat({card("m1", 1, false)});
  auto& bubble = bubbleOf("m1");
  // The chat becomes a group at level 2 after the bubble was built, so the menu has to read chat
  // type and level when it opens. Level 2 gives the same entries as the level 1 case it is
  // compared with.
  openChatOf(kPeer, proto::CT_GROUP, 2);
  EXPECT_EQ(menuTitles(menuOf(bubble)), cases[2].entries);
  // A card that quotes nothing has no second menu.
  int regions = 0;
  // The predicate returns false throughout, so the search finds nothing and walks the whole
  // bubble, counting menu regions on the way.
  uitest::findWidget(bubble, [&](Gtk::Widget& w) {
    regions += dynamic_cast<app::ContextMenuRegion*>(&w) != nullptr;
    return false;
  });
  EXPECT_EQ(regions, 1);
}

TEST_F(CardMenu, CopyTakesTheRawTextAndQuoteNamesTheCard) {
  openPeerChat({card("m1", 1, false)});
  auto& bubble = bubbleOf("m1");
  // A known old text, so that the wait below can tell when the copy has reached the clipboard.
  setClipboard("旧的内容");
  choose(menuOf(bubble), "复制全部");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
  // The copy is the message as sent, with the surface's source in it, and not the text seen on the
  // card.
  EXPECT_EQ(clipboardText(), kCardText);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"复制成功"});

  choose(menuOf(bubble), "引用");
  ASSERT_EQ(quotes_.size(), 1u);
  EXPECT_EQ(quotes_[0].chatId, kPeer);
  EXPECT_EQ(quotes_[0].quote.msgId, "m1");
  // The quote shows a fixed label after the sender's name instead of the card's raw text.
  EXPECT_EQ(quotes_[0].quote.preview, "王五: A2UI消息");
  EXPECT_EQ(quotes_[0].quote.senderName, "王五");
  EXPECT_EQ(quotes_[0].quote.imageUrl, "");
}

TEST_F(CardMenu, DeleteAtOnceAndItsFailure) {
  openPeerChat({card("m1", 1, true), card("m2", 2, false)});
  auto& first = bubbleOf("m1");
  choose(menuOf(first), "删除");
  EXPECT_EQ(question(), nullptr);  // no question
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown("m1") == nullptr; }));

  // Set after the first deletion has gone through, so that it meets only the second one.
  actions_->refuseJson(0, "不行");
  auto& second = bubbleOf("m2");
  choose(menuOf(second), "删除");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  // The list holds exactly this text, so the successful deletion before it showed no toast.
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"删除失败"});
  EXPECT_NE(shown("m2"), nullptr);
}

// A refused edit leaves the card's text as it was, for 复制全部 and the next edit alike; an
// accepted one changes the listed message and the conversation's preview.
TEST_F(CardMenu, ARefusedEditChangesNothing) {
  openPeerChat({card("m1", 1, true)});
  auto& bubble = bubbleOf("m1");
  // Opens the editor from the menu, checks that it starts from the original text, replaces that
  // and confirms. Used for both the refused and the accepted edit, so the second call also proves
  // that the refused text wasn't kept. A failed ASSERT leaves the lambda, not the test.
  auto edit = [&](const std::string& text) {
    choose(menuOf(bubble), "编辑");
    chat::MessageEditDialog* dialog = editDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field().get_buffer()->get_text().raw(), kCardText);
    dialog->field().get_buffer()->set_text(text);
    answer("确 认");
  };
  actions_->refuse(proto::CS_NO_PERMISSION, "没有编辑权限");
  // An accepted edit puts a different ref in the list. Comparing with this one shows that nothing
  // was replaced after the refusal and, further down, when the accepted edit has arrived.
  const chat::MessageRef before = shown("m1");
  edit("改过的卡片");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有编辑权限"});
  EXPECT_EQ(shown("m1"), before);
  // The bubble's own card is checked as well as the list: the new text has no surface, while the
  // three items are those of kCardText.
  EXPECT_EQ(bubble.card()->items().size(), 3u);
  toasts_->closeAll();
  setClipboard("旧的内容");
  choose(menuOf(bubble), "复制全部");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() != "旧的内容"; }));
  EXPECT_EQ(clipboardText(), kCardText);
  toasts_->closeAll();

  actions_->accept();
  edit("改过的卡片");  // the dialog opens with the unchanged text again
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown("m1") != before; }));
  EXPECT_EQ(shown("m1")->content.text(), "改过的卡片");
  EXPECT_EQ(shown("m1")->contentType, proto::CONTENT_TYPE_A2UI);
  EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "你编辑了一条消息");
  // The refused edit was sent too, so index 1 is the accepted one.
  ASSERT_EQ(actions_->editRequests().size(), 2u);
  EXPECT_EQ(actions_->editRequests()[1].content().text(), "改过的卡片");
}

TEST_F(CardMenu, ReplyPreviewLocatesTheQuotedMessage) {
  std::vector<core::MsgLocationEvent> located;
  // Subscribed before the menu entry is chosen, so that the event can't go by unheard.
  auto sub = core::eventBus().on<core::MsgLocationEvent>(
      [&](const core::MsgLocationEvent& e) { located.push_back(e); });
  openPeerChat({card("m0", 1, false), card("m1", 2, false, "m0")});
  auto& bubble = bubbleOf("m1");
  app::ContextMenuRegion* quote = nullptr;
  uitest::findWidget(bubble, [&](Gtk::Widget& w) {
    auto* region = dynamic_cast<app::ContextMenuRegion*>(&w);
    // A reply has two regions, the card's own and the preview's; the one that isn't menuRegion()
    // is the preview. Returning true then ends the search.
    if (region && region != bubble.menuRegion()) quote = region;
    return quote != nullptr;
  });
  ASSERT_NE(quote, nullptr);
  EXPECT_NE(uitest::findLabel(*quote, "王五: 上一条"), nullptr);
  EXPECT_EQ(menuTitles(*quote), std::vector<std::string>{"定位到消息位置"});
  choose(*quote, "定位到消息位置");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !located.empty(); }));
  // The event carries the id of the quoted message, m0, and not that of the reply whose menu was
  // used.
  EXPECT_EQ(located[0], (core::MsgLocationEvent{.index = -1, .msgId = "m0"}));
}

}  // namespace
