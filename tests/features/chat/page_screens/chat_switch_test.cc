// Switching chats through the conversation list: what was chosen in the composer of one chat
// (an instruction, the member popup of a mention) does not go out with the next chat's text,
// while each chat keeps its own quote.
#include <gdk/gdkkeysyms.h>

#include "core/proto/message_call.pb.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/instruction_list.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/send_message.h"
#include "features/composer/views/composer_input_field.h"
#include "features/conversations/views/conversation_list_view.h"
#include "features/conversations/views/conversation_row.h"
#include "tests/features/chat/page_screens/page_screens_env.h"
#include "tests/support/synth_keys.h"

namespace {

using pagescreens::kGroupChat;
constexpr char kPrivateChat[] = "100001";

class ChatSwitchTest : public pagescreens::ChatPageScreensTest {
 protected:
  composer::ComposerInputField& field() {
    auto* found = dynamic_cast<composer::ComposerInputField*>(uitest::findWidget(
        *page_, [](Gtk::Widget& w) { return dynamic_cast<composer::ComposerInputField*>(&w); }));
    if (!found) throw std::runtime_error("no composer field");
    return *found;
  }

  void type(const std::string& text) {
    field().textView()->grab_focus();
    for (gunichar c : Glib::ustring(text)) uitest::typeCharacter(window_->window(), c);
    uitest::settle();
  }

  void pressEnter() {
    field().textView()->grab_focus();
    testsupport::pressKey(window_->window().get_window()->gobj(), GDK_KEY_Return);
    uitest::settle();
  }

  // A click on the chat's row in the conversation column.
  void clickRow(const std::string& chatId) {
    auto* row = page_->conversationList().rowFor(chatId);
    ASSERT_NE(row, nullptr) << chatId;
    const auto a = row->get_allocation();
    uitest::clickAt(*row, a.get_width() / 2.0, a.get_height() / 2.0);
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          auto open = conversations::currentChat(*container_);
          return open && open->chatId == chatId;
        },
        pagescreens::kLoadTimeout));
    window_->settle();
  }

  std::vector<proto::MsgSendRequest> sendsTo(const std::string& chatId) const {
    std::vector<proto::MsgSendRequest> out;
    for (const auto& r : service_->requestsTo(composer::kSendMessagePath)) {
      proto::MsgSendRequest m;
      if (m.ParseFromString(r.body) && m.chatid() == chatId) out.push_back(m);
    }
    return out;
  }
};

TEST_F(ChatSwitchTest, AnInstructionAndMentionChosenInOneChatStayOutOfTheNextChatsSend) {
  openFromList(kGroupChat);
  auto instructions = container_->get(chat::instructionListProvider, std::string(kGroupChat));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !instructions->get().empty(); },
                                        pagescreens::kLoadTimeout));
  composer::QuotedMessage quote;
  quote.msgId = "quoted-in-a";
  quote.preview = "王磊: 明天开会";
  container_->get(composer::quotedMessageProvider, std::string(kGroupChat))->setState(quote);

  // "/" and Enter choose the first instruction of the group.
  type("/");
  ASSERT_FALSE(container_->get(composer::instructionCandidatesProvider)->state().empty());
  pressEnter();
  const proto::Instruction chosen = container_->get(composer::selectedInstructionProvider)->get();
  ASSERT_NE(chosen.id(), 0);
  // A mention begun: the group's bots fill the member popup.
  type(" @");
  auto mentions = container_->get(composer::mentionCandidatesProvider);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !mentions->state().list.empty(); },
                                        pagescreens::kLoadTimeout));
  // One more load on its way when the chat changes: its answer must not reach the next chat.
  type("@");

  clickRow(kPrivateChat);
  testsupport::drainLoop();
  EXPECT_TRUE(mentions->state().list.empty());
  EXPECT_TRUE(container_->get(composer::instructionCandidatesProvider)->state().empty());
  EXPECT_EQ(container_->get(composer::selectedInstructionProvider)->get().id(), 0);
  EXPECT_FALSE(field().quoteChipShown());

  type("你好");
  pressEnter();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !sendsTo(kPrivateChat).empty(); },
                                        pagescreens::kLoadTimeout));
  const proto::MsgSendRequest sent = sendsTo(kPrivateChat).front();
  EXPECT_EQ(sent.content().text(), "你好");
  EXPECT_EQ(sent.instructionid(), 0);
  EXPECT_TRUE(sent.parentid().empty());
  EXPECT_TRUE(sent.content().parent().empty());
  EXPECT_EQ(sent.content().at_size(), 0);
  EXPECT_TRUE(sendsTo(kGroupChat).empty());

  // The quote belongs to its chat: back there, it is still waiting.
  clickRow(kGroupChat);
  EXPECT_TRUE(field().quoteChipShown());
  EXPECT_EQ(
      container_->get(composer::quotedMessageProvider, std::string(kGroupChat))->state().msgId,
      "quoted-in-a");
}

// A chat opened without the list's row (a reload that opens the first row, a link) leaves the
// choice behind as well; the same chat opened again keeps it.
TEST_F(ChatSwitchTest, AChatOpenedAnyOtherWayLeavesTheChoiceBehind) {
  openFromList(kGroupChat);
  auto instructions = container_->get(chat::instructionListProvider, std::string(kGroupChat));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !instructions->get().empty(); },
                                        pagescreens::kLoadTimeout));
  type("/");
  pressEnter();
  auto selected = container_->get(composer::selectedInstructionProvider);
  ASSERT_NE(selected->get().id(), 0);

  auto current = container_->get(conversations::currentChatProvider);
  auto list = container_->get(conversations::conversationListProvider);
  current->openChat(list->findRow(kGroupChat));
  EXPECT_NE(selected->get().id(), 0);
  current->openChat(list->findRow(kPrivateChat));
  EXPECT_EQ(selected->get().id(), 0);
}

core::Task<void> loadThenMark(core::Container& container, bool& done) {
  auto load = composer::loadMentionCandidates(container, kGroupChat, "");
  co_await std::move(load);
  done = true;
}

TEST_F(ChatSwitchTest, AMemberLoadAnsweredAfterASwitchIsDropped) {
  openFromList(kGroupChat);
  testsupport::drainLoop();
  auto mentions = container_->get(composer::mentionCandidatesProvider);
  const std::size_t botLists = service_->requestsTo("v1/group/bot-list").size();
  bool done = false;
  loadThenMark(*container_, done).detach();
  composer::resetComposerPopups(*container_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return done; }, pagescreens::kLoadTimeout));
  EXPECT_TRUE(mentions->state().list.empty());
  // It stopped at the members' answer: the bots were not asked for.
  EXPECT_EQ(service_->requestsTo("v1/group/bot-list").size(), botLists);

  // Without a switch the same load fills the popup with the group's bots.
  done = false;
  loadThenMark(*container_, done).detach();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return done; }, pagescreens::kLoadTimeout));
  EXPECT_FALSE(mentions->state().list.empty());
}

}  // namespace
