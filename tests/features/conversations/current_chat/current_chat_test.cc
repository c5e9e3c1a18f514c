// Opening a chat: from a row, by id (with the server's sort change and a reload for a chat
// without a row) and the first conversation after a reload.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "app/nav/nav_state.h"
#include "features/conversations/sticky_list.h"
#include "tests/features/conversations/list/conversation_test_env.h"

namespace {

using convtest::conversationEntry;
using convtest::ConversationRow;
using convtest::ConversationRows;
using convtest::ConversationTest;
using Ids = std::vector<std::string>;

class CurrentChatTest : public ConversationTest {
 protected:
  ConversationRow open() { return conversations::currentChat(*container_); }
  app::SelectTab tab() { return container_->get(app::selectTabProvider)->get(); }
  void onOtherTab() { container_->get(app::selectTabProvider)->set(app::SelectTab::contact); }
};

TEST_F(CurrentChatTest, OpeningMovesTheRowsMentionsToTheOpenChat) {
  auto entry = conversationEntry("g1", proto::CT_GROUP, "产品组");
  *entry.add_atrecords() = mention(3, "李四");
  *entry.add_atrecords() = mention(5, "王五");
  loadList({entry});
  ConversationRow row = list()->rows()[0];
  int stopsBeforeContext = -1;
  conversations::chatSlots().loadChatContext = [&](core::Container&, const ConversationRow& r) {
    stopsBeforeContext = voiceStops_;
    opened_.push_back(r->chatId);
  };

  current()->openChat(row);
  EXPECT_EQ(open(), row) << "the very row object";
  EXPECT_TRUE(row->atRecords.empty());
  ASSERT_EQ(openMentions().size(), 2u);
  EXPECT_EQ(openMentions()[0].sourcenickname(), "李四");
  EXPECT_EQ(openMentions()[1].sequence(), 5);
  EXPECT_EQ(opened_, Ids{"g1"});
  EXPECT_EQ(stopsBeforeContext, 1) << "voice playback stops first";

  // Another chat replaces the chips with its own (none).
  loadList({entry, conversationEntry("u1", proto::CT_P2P, "张三")});
  current()->openChat(list()->findRow("u1"));
  EXPECT_TRUE(openMentions().empty());
}

// The open chat opened again keeps its unseen mentions: through the same row, whose records
// were taken, and through a reloaded row that brings the server's records once more (added
// only when new).
TEST_F(CurrentChatTest, OpeningTheOpenChatAgainKeepsItsMentions) {
  auto entry = conversationEntry("g1", proto::CT_GROUP, "产品组");
  *entry.add_atrecords() = mention(3, "李四");
  loadList({entry, conversationEntry("u1", proto::CT_P2P, "张三")});
  ConversationRow row = list()->findRow("g1");
  current()->openChat(row);
  ASSERT_EQ(openMentions().size(), 1u);

  current()->openChat(row);
  ASSERT_EQ(openMentions().size(), 1u) << "a tap on the open chat's row";
  EXPECT_EQ(openMentions()[0].sourcenickname(), "李四");

  *entry.add_atrecords() = mention(5, "王五");
  loadList({entry, conversationEntry("u1", proto::CT_P2P, "张三")});
  ASSERT_NE(list()->findRow("g1"), row) << "the reload made a new row";
  current()->openChat(list()->findRow("g1"));
  ASSERT_EQ(openMentions().size(), 2u);
  EXPECT_EQ(openMentions()[0].sequence(), 3);
  EXPECT_EQ(openMentions()[1].sourcenickname(), "王五");
  EXPECT_TRUE(list()->findRow("g1")->atRecords.empty());
}

TEST_F(CurrentChatTest, OpeningAListedChatById) {
  loadList(threeChats());
  ConversationRow b1 = list()->findRow("b1");
  b1->isAt = 1;
  onOtherTab();

  core::blockOn(current()->openChatById("b1"));
  EXPECT_EQ(tab(), app::SelectTab::home);
  EXPECT_EQ(server_->sortChanges(), Ids{"b1"});
  EXPECT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));
  EXPECT_EQ(open(), b1);
  EXPECT_EQ(b1->unreadCount, 0);
  EXPECT_EQ(b1->isAt, 0);
  EXPECT_EQ(selected(), "b1");
  EXPECT_EQ(opened_, Ids{"b1"});
  EXPECT_EQ(server_->listHashes().size(), 1u) << "no reload for a listed chat";
}

TEST_F(CurrentChatTest, OpeningAChatWithoutARowReloadsAndTakesTheFirstRow) {
  loadList(threeChats());
  // The server knows a chat the list has not loaded yet; sort-change puts it first.
  auto entries = threeChats();
  entries.push_back(conversationEntry("u7", proto::CT_P2P, "赵六", "在吗", 4));
  entries.back().set_isat(1);
  server_->setConversations(entries);
  onOtherTab();

  core::blockOn(current()->openChatById("u7"));
  EXPECT_EQ(tab(), app::SelectTab::home);
  EXPECT_EQ(ids(list()->rows()), (Ids{"u7", "u1", "g1", "b1"}));
  ConversationRow u7 = list()->rows()[0];
  EXPECT_EQ(open(), u7);
  EXPECT_EQ(u7->unreadCount, 0);
  EXPECT_EQ(u7->isAt, 0);
  EXPECT_EQ(selected(), "u7");
  EXPECT_EQ(opened_, Ids{"u7"});
}

TEST_F(CurrentChatTest, AFailedSortChangeLeavesOnlyTheHomeTab) {
  loadList(threeChats());
  current()->openChat(list()->findRow("u1"));
  opened_.clear();
  server_->setSortChangeFails(true);
  onOtherTab();
  service_->clearRequests();

  EXPECT_ANY_THROW(core::blockOn(current()->openChatById("b1")));
  EXPECT_EQ(tab(), app::SelectTab::home);
  EXPECT_EQ(open()->chatId, "u1");
  EXPECT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(list()->findRow("b1")->unreadCount, 1);
  EXPECT_EQ(selected(), "u1") << "the highlight stays on the open chat";
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(service_->requestsTo("v1/conversation/list").empty());
}

TEST_F(CurrentChatTest, AListWithoutTheChatOpensNothing) {
  loadList(threeChats());
  current()->openChat(list()->findRow("g1"));
  opened_.clear();
  server_->setConversations({});

  // By id: the chat has no row and the reloaded list is empty.
  core::blockOn(current()->openChatById("u7"));
  EXPECT_TRUE(list()->rows().empty());
  EXPECT_EQ(open()->chatId, "g1");
  EXPECT_EQ(selected(), "g1") << "the highlight stays on the open chat";

  // By id: the reloaded list still lacks the chat, so no other chat opens in its place.
  server_->setConversations(threeChats());
  core::blockOn(current()->openChatById("u7"));
  EXPECT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(open()->chatId, "g1");
  EXPECT_EQ(selected(), "g1");
  server_->setConversations({});

  // Reopening the first conversation leaves the open chat as it was.
  core::blockOn(current()->reopenFirstConversation());
  EXPECT_EQ(open()->chatId, "g1");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(CurrentChatTest, ReopeningTheFirstConversation) {
  server_->setConversations(threeChats());
  core::blockOn(current()->reopenFirstConversation());
  EXPECT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(open(), list()->rows()[0]);
  EXPECT_EQ(opened_, Ids{"u1"});
}

// The chat that opens by itself after sign-in (reopenFirstConversation), after the list's
// first load or a reload, from a row, a pin or a link: each leaves it highlighted, with no
// unread count or mention mark on its row or pin, published so the views redraw it.
// After sign-in the list view's first load may open a chat, and the user another, before the
// sign-in's own reload lands: that chat stays open.
TEST_F(CurrentChatTest, AChatOpenedWhileTheFirstIsReopenedStaysOpen) {
  loadList(threeChats());
  const ConversationRow tapped = list()->findRow("g1");
  current()->reopenFirstConversation().detach();
  current()->openChat(tapped);
  // The reload puts up new rows, then decides.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return list()->findRow("g1") != tapped; }));
  testsupport::drainLoop();
  EXPECT_EQ(open()->chatId, "g1");
  EXPECT_EQ(selected(), "g1");
  EXPECT_EQ(opened_, Ids{"g1"});
}

TEST_F(CurrentChatTest, EveryWayOfOpeningLeavesTheChatHighlightedAndRead) {
  const std::vector<std::pair<std::string, std::function<void()>>> ways = {
      {"after sign-in", [this] { core::blockOn(current()->reopenFirstConversation()); }},
      {"first load",
       [this] {
         list()->refreshAndSelectFirstIfNone();
         ASSERT_TRUE(testsupport::runLoopUntil([&] { return open() != nullptr; }));
       }},
      {"reload that opens the first",
       [this] { core::blockOn(list()->reloadAndOpenFirstConversation()); }},
      {"bring a chat without a row",
       [this] {
         list()->bringConversationToTop("u9");
         ASSERT_TRUE(testsupport::runLoopUntil([&] { return open() != nullptr; }));
       }},
      {"by id", [this] { core::blockOn(current()->openChatById("u1")); }},
      {"a row",
       [this] {
         if (list()->rows().empty()) reload();
         current()->openChat(list()->findRow("u1"));
       }},
  };
  for (const auto& [way, openIt] : ways) {
    SCOPED_TRACE(way);
    container_ = std::make_unique<core::Container>();
    auto entries = threeChats();
    entries[0].set_isat(1);
    server_->setConversations(entries);
    const int pinnedBefore = container_->get(conversations::pinnedUnreadCountProvider, "u1")->get();
    EXPECT_EQ(pinnedBefore, 0) << "no list yet";
    int published = 0;
    auto counts = list()->listen([&](const ConversationRows&) { ++published; });

    openIt();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(open()->chatId, "u1");
    EXPECT_EQ(selected(), "u1");
    ConversationRow row = list()->findRow("u1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->unreadCount, 0);
    EXPECT_EQ(row->isAt, 0);
    EXPECT_EQ(open()->unreadCount, 0);
    EXPECT_EQ(container_->get(conversations::pinnedUnreadCountProvider, "u1")->get(), 0)
        << "the pin's pill reads the published list";
    EXPECT_GT(published, 0);
  }
}

TEST_F(CurrentChatTest, ASignOutWhileOpeningByIdEndsTheOpening) {
  loadList(threeChats());
  bool asked = false;
  service_->on("POST", "v1/conversation/sort-change", [&](const standin::RecordedRequest&) {
    asked = true;
    return standin::Reply{.body = standin::jsonEnvelope(nullptr),
                          .delay = std::chrono::milliseconds(100)};
  });
  auto run = core::launch(current()->openChatById("b1"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked; }));
  container_->discard({conversations::currentChatProvider.name(),
                       conversations::conversationListProvider.name(),
                       conversations::selectedChatIdProvider.name()});

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  EXPECT_NO_THROW(run.get());
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(selected(), "");
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
