// Loading the conversation list through the response cache: the server's order, the hash
// rule, failures, overlapping loads and the session boundary.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>

#include "app/app_container.h"
#include "app/nav/session_reset.h"
#include "app/shell/shell_slots.h"
#include "core/async/launch.h"
#include "features/account/sign_in.h"
#include "features/conversations/install.h"
#include "features/conversations/push_hub.h"
#include "tests/features/conversations/list/conversation_test_env.h"

namespace {

using convtest::conversationEntry;
using convtest::ConversationRow;
using convtest::ConversationRows;
using convtest::ConversationTest;
using convtest::PublishCounter;
using Ids = std::vector<std::string>;

class ListLoadTest : public ConversationTest {};

TEST_F(ListLoadTest, RowsFollowTheServerAndAnUnchangedAnswerGivesTheStoredRows) {
  auto entry = conversationEntry("u1", proto::CT_P2P, "张三", "你好", 3);
  entry.set_isat(1);
  entry.set_nonotify(1);
  entry.set_msgtime(1700000000);
  entry.set_isvip(1);
  entry.set_certificationlevel(2);
  entry.set_avatarurl("https://cdn.example/a.png");
  entry.set_chatname("zhangsan");
  *entry.add_atrecords() = mention(41);
  server_->setConversations({entry, conversationEntry("g1", proto::CT_GROUP, "产品组"),
                             conversationEntry("b1", proto::CT_BOT, "天气助手")});

  PublishCounter publishes(*list());
  const ConversationRows first = reload();
  EXPECT_EQ(ids(first), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(publishes.count, 1);
  EXPECT_EQ(ids(publishes.last), (Ids{"u1", "g1", "b1"}));
  const auto& row = *first[0];
  EXPECT_EQ(row.chatType, proto::CT_P2P);
  EXPECT_EQ(row.conversationName, "张三");
  EXPECT_EQ(row.chatName, "zhangsan");
  EXPECT_EQ(row.conversationContent, "你好");
  EXPECT_EQ(row.avatarUrl, "https://cdn.example/a.png");
  EXPECT_EQ(row.unreadCount, 3);
  EXPECT_EQ(row.isAt, 1);
  ASSERT_EQ(row.atRecords.size(), 1u);
  EXPECT_EQ(row.atRecords[0].sequence(), 41);
  EXPECT_EQ(row.noNotify, 1);
  EXPECT_EQ(row.msgTime, 1700000000);
  EXPECT_EQ(row.isVip, 1);
  EXPECT_EQ(row.certificationLevel, 2);

  // Local changes: a row moved up and an unread count raised.
  list()->moveConversationToTop(2);
  list()->incrementUnread("u1");
  ASSERT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));

  // The server has nothing newer: it answers the stored hash with no rows, and the list
  // shows the stored rows again in the server's order with their stored counts.
  const ConversationRows second = reload();
  EXPECT_EQ(ids(second), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(second[0]->unreadCount, 3);
  EXPECT_EQ(server_->listHashes(), (Ids{"", server_->hash()}));
  EXPECT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"}));
  EXPECT_EQ(list()->indexOfConversation("b1"), 2);
}

TEST_F(ListLoadTest, AnEmptyAnswerIsAnEmptyListOnlyWithANewHash) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Ids shown;
  };
  auto emptyAnswer = [this](const std::string& hash) {
    proto::ConversationListResponse r;
    r.mutable_header()->set_code(proto::CS_SUCCESS);
    if (!hash.empty()) r.set_hash(hash);
    service_->onBytes("POST", "v1/conversation/list", r.SerializeAsString());
  };
  const std::vector<Case> cases = {
      // The user removed the last conversation elsewhere.
      {"the server's list is now empty", [this] { server_->setConversations({}); }, Ids{}},
      {"no rows and no hash", [&] { emptyAnswer(""); }, Ids{"u1", "g1", "b1"}},
      {"no rows and the sent hash", [&] { emptyAnswer(server_->hash()); }, Ids{"u1", "g1", "b1"}},
      {"a failed request", [this] { server_->setListFails(true); }, Ids{"u1", "g1", "b1"}},
      {"bytes that are no list",
       [this] { service_->onBytes("POST", "v1/conversation/list", std::string("\xff\xff", 2)); },
       Ids{"u1", "g1", "b1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM cache_hash");
    server_ = std::make_unique<standin::ConversationsStandin>(*service_, threeChats());
    ASSERT_EQ(ids(reload()), (Ids{"u1", "g1", "b1"}));
    c.arrange();
    EXPECT_EQ(ids(reload()), c.shown);
    EXPECT_EQ(ids(list()->rows()), c.shown);
  }
}

// The list of a new session while the server is slow: the stored rows go up before the
// request leaves, and stay up until the answer says otherwise.
TEST_F(ListLoadTest, ASlowListShowsTheStoredRowsAtOnceUntilTheAnswerComes) {
  proto::ConversationListResponse fresh;
  fresh.set_hash("fresh");
  *fresh.add_conversations() = conversationEntry("u9", proto::CT_P2P, "新朋友");
  struct Case {
    const char* name;
    std::function<standin::Reply()> reply;
    Ids after;
    bool storedRowsKept;  // the same row objects, with the change made meanwhile
  };
  const std::vector<Case> cases = {
      {"a changed list",
       [&] {
         return standin::Reply{200, "application/x-protobuf", fresh.SerializeAsString()};
       },
       Ids{"u9"}, false},
      {"unchanged",
       [this] {
         proto::ConversationListResponse same;
         same.mutable_header()->set_code(proto::CS_SUCCESS);
         same.set_hash(server_->hash());
         return standin::Reply{200, "application/x-protobuf", same.SerializeAsString()};
       },
       Ids{"u1", "g1", "b1"}, true},
      {"server error",
       [] {
         return standin::Reply{500, "text/plain", "oops"};
       },
       Ids{"u1", "g1", "b1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql("DELETE FROM cache_hash");
    server_ = std::make_unique<standin::ConversationsStandin>(*service_, threeChats());
    reload();  // stores the three rows; the next session's list starts empty
    container_ = std::make_unique<core::Container>();
    opened_.clear();

    standin::Reply reply = c.reply();
    reply.delay = std::chrono::milliseconds(500);
    service_->on("POST", "v1/conversation/list",
                 [reply](const standin::RecordedRequest&) { return reply; });
    service_->clearRequests();

    PublishCounter publishes(*list());
    list()->refreshAndSelectFirstIfNone();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return service_->requestsTo("v1/conversation/list").size() == 1; }));
    // The request is out and unanswered: the stored rows are up, nothing is opened yet.
    EXPECT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"}));
    EXPECT_EQ(publishes.count, 1);
    EXPECT_EQ(list()->indexOfConversation("b1"), 2);
    EXPECT_TRUE(opened_.empty());
    const ConversationRow storedFirst = list()->rows()[0];
    list()->incrementUnread("g1");  // a push meanwhile

    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !opened_.empty(); }));
    EXPECT_EQ(ids(list()->rows()), c.after);
    EXPECT_EQ(opened_, Ids{c.after.front()});
    EXPECT_EQ(list()->rows()[0] == storedFirst, c.storedRowsKept);
    if (c.storedRowsKept) {
      EXPECT_EQ(list()->findRow("g1")->unreadCount, 1);
    }
  }
}

TEST_F(ListLoadTest, ALoadedListIsNeverSwappedForTheStoredRows) {
  loadList(threeChats());
  proto::ConversationListResponse fresh;
  fresh.set_hash("fresh");
  *fresh.add_conversations() = conversationEntry("u9", proto::CT_P2P, "新朋友");
  service_->on("POST", "v1/conversation/list", [&](const standin::RecordedRequest&) {
    return standin::Reply{.contentType = "application/x-protobuf",
                          .body = fresh.SerializeAsString(),
                          .delay = std::chrono::milliseconds(200)};
  });
  list()->moveConversationToTop(2);
  PublishCounter publishes(*list());
  list()->refreshConversations();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/conversation/list").size() == 2; }));
  EXPECT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));
  EXPECT_EQ(publishes.count, 0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return publishes.count == 1; }));
  EXPECT_EQ(ids(list()->rows()), Ids{"u9"});
}

TEST_F(ListLoadTest, ABrokenDatabaseStillLoadsFromTheNetwork) {
  server_->setConversations(threeChats());
  sql("DROP TABLE cache_hash");
  testsupport::LogCapture log;
  const ConversationRows rows = reload();
  const std::string printed = log.text();
  EXPECT_EQ(ids(rows), (Ids{"u1", "g1", "b1"}));
  EXPECT_NE(printed.find("cacheQuery Error getConversationList"), std::string::npos) << printed;
  EXPECT_EQ(server_->listHashes(), Ids{""});
}

TEST_F(ListLoadTest, OfOverlappingLoadsTheLastToCompleteWins) {
  server_->setConversations(threeChats());
  // The first answer is held back; the second load starts and ends meanwhile.
  const std::string slowAnswer = [] {
    proto::ConversationListResponse r;
    r.set_hash("slow");
    *r.add_conversations() = conversationEntry("late", proto::CT_P2P, "晚到");
    return r.SerializeAsString();
  }();
  bool first = true;
  service_->on("POST", "v1/conversation/list", [&](const standin::RecordedRequest&) {
    standin::Reply reply{.contentType = "application/x-protobuf", .body = ""};
    if (first) {
      first = false;
      reply.body = slowAnswer;
      reply.delay = std::chrono::milliseconds(300);
    } else {
      proto::ConversationListResponse r;
      r.set_hash("quick");
      *r.add_conversations() = conversationEntry("early", proto::CT_P2P, "先到");
      reply.body = r.SerializeAsString();
    }
    return reply;
  });

  PublishCounter publishes(*list());
  // An awaited reload and a refresh overlap (refreshes among themselves queue instead).
  auto slow = core::launch(list()->reloadConversations());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !first; }));
  list()->refreshConversations();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return publishes.count == 2 && slow.done(); }));
  EXPECT_EQ(ids(list()->rows()), Ids{"late"});
  EXPECT_EQ(list()->indexOfConversation("late"), 0);
  EXPECT_EQ(list()->indexOfConversation("early"), -1);
}

TEST_F(ListLoadTest, RefreshesAskedWhileOneLoadsShareOneLoadAfterIt) {
  int answered = 0;
  service_->on("POST", "v1/conversation/list", [&](const standin::RecordedRequest&) {
    proto::ConversationListResponse r;
    r.set_hash("v" + std::to_string(++answered));
    *r.add_conversations() = conversationEntry(r.hash(), proto::CT_P2P, "版本");
    return standin::Reply{.contentType = "application/x-protobuf",
                          .body = r.SerializeAsString(),
                          .delay = std::chrono::milliseconds(100)};
  });
  auto requests = [&] { return service_->requestsTo("v1/conversation/list").size(); };

  list()->refreshConversations();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return requests() == 1; }));
  for (int i = 0; i < 500; ++i) list()->refreshConversations();
  list()->refreshAndSelectFirstIfNone();  // merged into the queued load
  for (int i = 0; i < 500; ++i) list()->refreshConversations();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return ids(list()->rows()) == Ids{"v2"}; }));
  testsupport::drainLoop();
  EXPECT_EQ(requests(), 2u);
  // The queued load began after the last ask: its answer is the one shown.
  EXPECT_EQ(ids(list()->rows()), Ids{"v2"});
  EXPECT_EQ(opened_, Ids{"v2"});
  EXPECT_EQ(selected(), "v2");

  // Once idle, the next refresh loads at once again.
  list()->refreshConversations();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return ids(list()->rows()) == Ids{"v3"}; }));
  EXPECT_EQ(requests(), 3u);
}

void installOnce() {
  static const bool installed = [] {
    conversations::install();
    return true;
  }();
  ASSERT_TRUE(installed);
}

// What the sign-in and the home shell reach through their slots.
TEST_F(ListLoadTest, TheSignInAndShellSlotsReachTheList) {
  installOnce();
  app::resetAppContainer();
  core::Container& app = app::appContainer();
  server_->setConversations(threeChats());

  // Marking read before the list exists makes none.
  app::shellSlots().markOpenChatRead();
  EXPECT_FALSE(app.contains(conversations::conversationListProvider.name()));

  // A sign-in reopens the first conversation.
  account::startSessionLoads(app);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return opened_ == Ids{"u1"}; }));
  auto shown = app.get(conversations::conversationListProvider);
  EXPECT_EQ(ids(shown->rows()), (Ids{"u1", "g1", "b1"}));

  // The shell's refresh returns at once and the list follows the server.
  server_->setConversations({conversationEntry("u9", proto::CT_P2P, "新朋友")});
  core::blockOn(app::shellSlots().refreshConversations());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown->rows().size() == 1; }));
  EXPECT_EQ(ids(shown->rows()), Ids{"u9"});
  app::resetAppContainer();
}

// The sign-out step and the next account's first load.
TEST_F(ListLoadTest, SignOutCancelsTheHubAndTheNextAccountStartsEmpty) {
  installOnce();

  loadList(threeChats());
  auto old = list();
  ASSERT_EQ(old->rows().size(), 3u);
  ASSERT_EQ(old->hub().subscriptionCount(), 11u);
  current()->openChat(old->rows()[1]);
  container_->get(conversations::selectedChatIdProvider)->set("g1");

  auto reset = container_->get(app::sessionResetProvider);
  app::resetSessionProviders(*reset);
  EXPECT_EQ(old->hub().subscriptionCount(), 0u);
  EXPECT_TRUE(old->disposed());
  EXPECT_NE(list(), old);
  EXPECT_TRUE(list()->rows().empty());
  EXPECT_EQ(conversations::currentChat(*container_), nullptr);
  EXPECT_EQ(selected(), "");
  EXPECT_TRUE(openMentions().empty());

  // Account B signs in; the server has nothing new for it and answers without rows.
  core::clearLoginState();
  core::saveSessionToken("token-b");
  server_->setListFails(false);
  proto::ConversationListResponse none;
  none.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("POST", "v1/conversation/list", none.SerializeAsString());
  service_->clearRequests();
  EXPECT_TRUE(reload().empty());
  const auto sent = service_->requestsTo("v1/conversation/list");
  ASSERT_EQ(sent.size(), 1u);
  proto::ConversationListRequest request;
  ASSERT_TRUE(request.ParseFromString(sent[0].body));
  EXPECT_EQ(request.hash(), "") << "account A's hash is not sent for account B";
}

}  // namespace
