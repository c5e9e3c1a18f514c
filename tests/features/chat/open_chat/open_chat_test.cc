// Opening a chat: which loads start for each chat type and in which order, the position the
// messages are asked from, and the page-wide state the previous chat leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "app/nav/session_reset.h"
#include "core/proto/message_call.pb.h"
#include "features/chat/chat_context.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/install.h"
#include "features/chat/message_list.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_conversations.h"

namespace {

using Events = std::vector<std::string>;

constexpr char kBySequencePath[] = "v1/msg/list-message-by-seq";

// The position "left" marks a message as someone else's, which decides below whether selecting it
// makes it recallable. sendTime grows with the sequence, so ordering by time and ordering by
// sequence agree.
core::MessageItem listed(const std::string& msgId, std::int64_t sequence) {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.position = "left";
  m.sendTime = 1700000000 + sequence;
  return m;
}

class OpenChatTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    ChatServiceTest::SetUp();
    // Built after the base SetUp because it takes a reference to *service_.
    conversations_ = std::make_unique<standin::ConversationsStandin>(*service_);
    // Every history is empty here; only the positions asked from matter.
    proto::MsgListBySeqResponse empty;
    empty.mutable_header()->set_code(proto::CS_SUCCESS);
    empty.set_total(0);
    service_->onBytes("POST", kBySequencePath, empty.SerializeAsString());
    auto& slots = chat::chatLoadSlots();
    // The slots are shared by the whole process, so whatever an earlier test left in them is
    // dropped before the fakes go in.
    slots = {};
    // Each fake notes its call and what the page-wide state looked like at that moment.
    auto note = [this](const char* name) {
      // The returned fake copies the name pointer, which stays valid because note is only given
      // string literals.
      return [this, name](core::Container& c, const std::string& chatId, proto::ChatType type) {
        // The type is written as its enum number, so opening group g1 over leftover state gives
        // "instructions g1 2 marked selecting".
        events_.push_back(std::string(name) + " " + chatId + " " + std::to_string(type) +
                          stateNote(c));
      };
    };
    slots.loadInstructionsAndMenus = note("instructions");
    slots.loadBotBoards = note("boards");
    slots.loadLlmParams = note("llm");
    // This slot receives no chat type, so its event has no number: "liveRooms g1".
    slots.loadGroupLiveRooms = [this](core::Container& c, const std::string& groupId) {
      events_.push_back("liveRooms " + groupId + stateNote(c));
    };
  }

  // The fakes capture this and, in one case, a local of the test. Both slot tables are emptied
  // here so that no later test calls into a fixture that is gone.
  void TearDown() override {
    chat::chatLoadSlots() = {};
    conversations::chatSlots() = {};
    ChatServiceTest::TearDown();
  }

  // " marked" while the history mark is set, " selecting" while multi-select is on or
  // anything is selected.
  static std::string stateNote(core::Container& c) {
    std::string out;
    if (!c.get(app::currentChatIdProvider)->get().empty()) out += " marked";
    // The mode and the selection are separate providers. Joining them with "or" keeps the note
    // non-empty if a reset handles just one of them.
    if (c.get(chat::multiSelectModeProvider)->get() ||
        !c.get(chat::selectedMessagesProvider)->state().empty()) {
      out += " selecting";
    }
    return out;
  }

  // Dirties all that stateNote looks at. Both messages belong to someone else: m1 at level 0 is
  // selected but not recallable, m2 at level 2 is recallable too, so the selected ids and the
  // recallable ids both start non-empty.
  void leaveStateBehind() {
    container_->get(app::currentChatIdProvider)->set("older-chat");
    container_->get(chat::multiSelectModeProvider)->set(true);
    auto selection = container_->get(chat::selectedMessagesProvider);
    selection->selectMessage(listed("m1", 3), 0);
    selection->selectMessage(listed("m2", 4), 2);
  }

  static conversations::ConversationRow row(const std::string& chatId, proto::ChatType type) {
    auto r = std::make_shared<conversations::ConversationItem>();
    r->chatId = chatId;
    r->chatType = type;
    return r;
  }

  // The by-sequence requests that reached the stand-in, decoded.
  std::vector<proto::MsgListBySeqRequest> sequenceRequests() {
    std::vector<proto::MsgListBySeqRequest> out;
    for (const auto& r : service_->requestsTo(kBySequencePath)) {
      proto::MsgListBySeqRequest q;
      // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
      EXPECT_TRUE(q.ParseFromString(r.body));
      out.push_back(q);
    }
    return out;
  }
  // Waits until the three requests of an opening (read mark, information, messages) arrived.
  bool waitForRequests(const char* infoPath, std::size_t n = 1) {
    // n is a running total, not the number of new requests: a test that opens three chats without
    // clearing passes 1, 2 and 3.
    return testsupport::runLoopUntil([&] {
      return conversations_->dismissals().size() >= n &&
             service_->requestsTo(infoPath).size() >= n && sequenceRequests().size() >= n;
    });
  }
  // The sequence the latest by-sequence request asked from.
  std::int64_t askedSequence() {
    const auto asked = sequenceRequests();
    // -1 stands for "nothing asked yet", kept apart from 0, which is the expected position for an
    // empty history.
    return asked.empty() ? -1 : asked.back().sequence();
  }

  std::unique_ptr<standin::ConversationsStandin> conversations_;
  Events events_;
};

TEST_F(OpenChatTest, EachChatTypeStartsItsOwnLoadsInOrder) {
  struct Case {
    const char* chatId;
    proto::ChatType type;
    const char* infoPath;
    Events events;
  };
  // The boards and LLM loads run before the page-wide reset, the live rooms after it.
  const std::vector<Case> cases = {
      {"u1", proto::CT_P2P, standin::kUserInfoPath, {"instructions u1 1 marked selecting"}},
      {"b1",
       proto::CT_BOT,
       standin::kBotInfoPath,
       {"instructions b1 3 marked selecting", "boards b1 3 marked selecting",
        "llm b1 3 marked selecting"}},
      {"g1",
       proto::CT_GROUP,
       standin::kGroupInfoPath,
       {"instructions g1 2 marked selecting", "boards g1 2 marked selecting",
        "llm g1 2 marked selecting", "liveRooms g1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chatId);
    events_.clear();
    service_->clearRequests();
    // Repeated for each case, because the opening before it has reset this state.
    leaveStateBehind();
    chat::loadChatContext(*container_, row(c.chatId, c.type));
    // Compared before the loop is run, so the slot calls and the reset must be complete when
    // loadChatContext returns.
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(stateNote(*container_), "");

    ASSERT_TRUE(waitForRequests(c.infoPath));
    // Waits for the id as well as a count, so a dismissal of another chat cannot satisfy it.
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      const auto dismissed = conversations_->dismissals();
      return !dismissed.empty() && dismissed.back() == c.chatId;
    }));
    const auto asked = sequenceRequests();
    // Requests were cleared at the top of the case, so this also catches an opening that asks for
    // messages twice.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].chatid(), c.chatId);
    EXPECT_EQ(asked[0].chattype(), c.type);
  }
}

TEST_F(OpenChatTest, MessagesAreAskedFromTheNewestServerSequence) {
  // Empty: from 0.
  chat::loadChatContext(*container_, row("g1", proto::CT_GROUP));
  ASSERT_TRUE(waitForRequests(standin::kGroupInfoPath));
  EXPECT_EQ(askedSequence(), 0);

  auto list = container_->get(chat::messageListProvider, "g2");
  // The page is listed newest first; its highest sequence, 57, is where the next opening has to
  // start.
  list->applySequencePage(0, {listed("s57", 57), listed("s56", 56), listed("s55", 55)}, 3);
  chat::loadChatContext(*container_, row("g2", proto::CT_GROUP));
  ASSERT_TRUE(waitForRequests(standin::kGroupInfoPath, 2));
  EXPECT_EQ(askedSequence(), 57);

  // A message of this device still on its way carries a provisional sequence above 57.
  core::MessageItem pending = listed("local-1", 0);
  pending.position = "right";
  list->addMessage(pending, proto::CT_GROUP, proto::SENDER_TYPE_USER);
  // Guards the last check: if the pending message did not rank above 57, asking from 57 would not
  // show that it was skipped.
  ASSERT_GT(list->lastSequence(), 57);
  chat::loadChatContext(*container_, row("g2", proto::CT_GROUP));
  ASSERT_TRUE(waitForRequests(standin::kGroupInfoPath, 3));
  EXPECT_EQ(askedSequence(), 57);
}

TEST_F(OpenChatTest, OpeningResetsMentionsMarkAndSelectionButKeepsTheChatsRecords) {
  // openChat reaches the loading code through this slot, so the resets checked below depend on it
  // being filled.
  conversations::chatSlots().loadChatContext = &chat::loadChatContext;
  leaveStateBehind();
  chat::setChatInfoName(*container_, "g1", "产品讨论组");
  auto list = container_->get(chat::messageListProvider, "g1");
  list->applySequencePage(0, {listed("s9", 9)}, 1);

  auto conversation = row("g1", proto::CT_GROUP);
  proto::AtRecord mention;
  mention.set_sequence(9);
  mention.set_sourcenickname("李四");
  conversation->atRecords = {mention};
  container_->get(conversations::currentChatProvider)->openChat(conversation);

  const auto chips = container_->get(conversations::openChatAtRecordsProvider)->get();
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].sourcenickname(), "李四");
  // The mentions move: the provider now holds them and the row's own list is left empty.
  EXPECT_TRUE(conversation->atRecords.empty());
  EXPECT_EQ(stateNote(*container_), "");
  auto selection = container_->get(chat::selectedMessagesProvider);
  EXPECT_TRUE(selection->selectedIds().empty());
  // m2 was recallable before the opening, so this list had something to lose.
  EXPECT_TRUE(selection->idList().empty());
  // Refreshed, not cleared.
  EXPECT_EQ(info("g1").name, "产品讨论组");
  // The test does not wait for the requests, so this shows that opening itself leaves the seeded
  // message in place.
  EXPECT_EQ(list->messages().size(), 1u);
}

TEST_F(OpenChatTest, InstallFillsTheSlotsAndTheResetDiscardsTheChatRecords) {
  chat::install();
  auto& slots = conversations::chatSlots();
  ASSERT_TRUE(slots.loadChatContext && slots.chatInfo && slots.loadChatInfo &&
              slots.stopVoicePlayback);

  chat::ChatInfo changed = info("g1");
  changed.name = "产品讨论组";
  changed.noNotify = 1;
  changed.myGroupNickname = "老王";
  chat::updateChatInfo(*notifier("g1"), changed);
  const auto facts = slots.chatInfo(*container_, "g1");
  EXPECT_EQ(facts.name, "产品讨论组");
  EXPECT_EQ(facts.noNotify, 1);
  EXPECT_EQ(facts.myGroupNickname, "老王");

  int stops = 0;
  // Set after install(), so a count of 1 also shows that the installed slot looks up its target
  // when called, not when installed.
  chat::chatLoadSlots().stopVoicePlayback = [&](core::Container&) { ++stops; };
  slots.stopVoicePlayback(*container_);
  EXPECT_EQ(stops, 1);

  auto reset = container_->get(app::sessionResetProvider);
  app::resetSessionProviders(*reset);
  // After the reset the same chat id yields a fresh record that is loading again, not the one
  // changed above.
  EXPECT_TRUE(info("g1").loading);
  EXPECT_EQ(info("g1").name, "");
}

}  // namespace
