// Loading a board's information: what is filled from the answer, what a refusal keeps, and
// how a broken answer fails without publishing anything.
#include "features/community/board_info.h"

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "features/community/api.h"
#include "tests/features/community/board_state/board_env.h"

namespace {

using boardtest::BoardTest;
using boardtest::Json;
using boardtest::kBoardA;
using boardtest::kBoardB;
using community::BoardInfo;

TEST_F(BoardTest, ABoardLoadsEveryFieldAndTheCardsAsSent) {
  auto notifier = container().get(community::boardInfoProvider, kBoardA);
  EXPECT_EQ(notifier->state().id, kBoardA);
  EXPECT_EQ(notifier->state().isFollowed, "0");
  EXPECT_TRUE(notifier->state().baCreater->empty());
  core::blockOn(notifier->loadBoardInfo());
  EXPECT_EQ(Json::parse(service_->requestsTo(standin::kCommunityBoardInfoPath).at(0).body),
            (Json{{"id", kBoardA}}));
  const BoardInfo& b = notifier->state();
  EXPECT_EQ(b.id, kBoardA);
  EXPECT_EQ(b.name, "摄影分享");
  EXPECT_EQ(b.avatar, "https://cdn.test/ba11.png");
  EXPECT_EQ(b.createBy, "10001");
  EXPECT_EQ(b.needCoin, 1);
  EXPECT_EQ(b.lastActive, 1765000000);
  EXPECT_EQ(b.memberNum, 5);
  EXPECT_EQ(b.postNum, 0);
  EXPECT_EQ(b.groupNum, 2);
  EXPECT_EQ(b.visibleRange, 0);
  EXPECT_EQ(b.publishAuthority, 1);
  EXPECT_EQ((*b.baCreater)["nickname"], "演示用户");
  ASSERT_EQ(b.baMangers->size(), 1u);
  EXPECT_EQ((*b.baMangers)[0]["user_id"], "10002");

  // Following shows in the next load: the text "1".
  community_->putBoard(boardtest::boardMap(kBoardA, "摄影分享"), nullptr, nullptr);
  service_->on("POST", "v1/community/ba/info", [](const standin::RecordedRequest&) {
    Json ba = boardtest::boardMap(99, "另一个");
    ba["isFollowed"] = "1";
    ba["postNum"] = 3;
    return standin::Reply{.body = standin::jsonEnvelope({{"ba", ba}})};
  });
  core::blockOn(notifier->loadBoardInfo());
  // The id is the one asked for; absent cards give the empty map and list.
  EXPECT_EQ(notifier->state().id, kBoardA);
  EXPECT_EQ(notifier->state().name, "另一个");
  EXPECT_EQ(notifier->state().isFollowed, "1");
  EXPECT_EQ(notifier->state().postNum, 3);
  // The owner and manager from the first load do not linger: an answer without cards replaces them
  // with empty ones, which can still be dereferenced.
  EXPECT_EQ(*notifier->state().baCreater, Json::object());
  EXPECT_EQ(*notifier->state().baMangers, Json::array());
}

TEST_F(BoardTest, ARefusedAnswerKeepsTheState) {
  auto notifier = container().get(community::boardInfoProvider, kBoardA);
  core::blockOn(notifier->loadBoardInfo());
  community_->setCode(standin::kCommunityBoardInfoPath, 0, "板块不存在");
  int published = 0;
  // The count staying at 0 also shows that listening does not report the state already held.
  auto sub = notifier->listen([&](const BoardInfo&) { ++published; });
  // A refusal is no exception here, unlike the failed request further down.
  core::blockOn(notifier->loadBoardInfo());
  EXPECT_EQ(published, 0);
  EXPECT_EQ(notifier->state().name, "摄影分享");
}

// Each case spoils one part of an otherwise usable record, so the load has to fail because of that
// part.
TEST_F(BoardTest, AValueOfAnotherTypeFailsTheLoadAndPublishesNothing) {
  struct Case {
    const char* what;
    Json data;
  };
  Json nullName = {{"ba", boardtest::boardMap(kBoardB, "x")}};
  nullName["ba"]["name"] = nullptr;
  Json textCount = {{"ba", boardtest::boardMap(kBoardB, "x")}};
  textCount["ba"]["memberNum"] = "5";
  Json intFollow = {{"ba", boardtest::boardMap(kBoardB, "x")}};
  // The flag is the text "1" or "0"; the number 1 is a different JSON type and is not converted.
  intFollow["ba"]["isFollowed"] = 1;
  Json missingCoin = {{"ba", boardtest::boardMap(kBoardB, "x")}};
  missingCoin["ba"]["isFollowed"] = "0";
  missingCoin["ba"].erase("needCoin");
  Json listCreator = {{"ba", boardtest::boardMap(kBoardB, "x")}};
  listCreator["ba"]["isFollowed"] = "0";
  listCreator["baCreater"] = Json::array();
  // Taken by value because the loop body completes the record before sending it.
  for (Case c : {Case{"null name", nullName}, Case{"text count", textCount},
                 Case{"int follow flag", intFollow}, Case{"missing needCoin", missingCoin},
                 Case{"list as owner card", listCreator}}) {
    SCOPED_TRACE(c.what);
    // Cases that do not set the flag get a valid one, so its absence cannot be the reason the load
    // fails.
    if (c.data["ba"].find("isFollowed") == c.data["ba"].end()) c.data["ba"]["isFollowed"] = "0";
    const std::string body = standin::jsonEnvelope(c.data);
    service_->on("POST", "v1/community/ba/info",
                 [body](const standin::RecordedRequest&) { return standin::Reply{.body = body}; });
    auto notifier = container().get(community::boardInfoProvider, kBoardB);
    int published = 0;
    auto sub = notifier->listen([&](const BoardInfo&) { ++published; });
    EXPECT_ANY_THROW(core::blockOn(notifier->loadBoardInfo()));
    EXPECT_EQ(published, 0);
    // No field is taken over before the whole record has been read: the name stays empty even
    // where another field is the broken one.
    EXPECT_EQ(notifier->state().name, "");
  }
}

TEST_F(BoardTest, AFailedRequestFailsTheLoad) {
  community_->setFailing(standin::kCommunityBoardInfoPath, true);
  auto notifier = container().get(community::boardInfoProvider, kBoardA);
  EXPECT_THROW(core::blockOn(notifier->loadBoardInfo()), community::CommunityRequestError);
  EXPECT_EQ(notifier->state().name, "");
}

TEST_F(BoardTest, SetCurrentBoardCopiesTheRecordAndSharesTheCards) {
  auto notifier = container().get(community::boardInfoProvider, kBoardA);
  core::blockOn(notifier->loadBoardInfo());
  container().get(community::currentBoardProvider)->setCurrentBoard(notifier->state());
  EXPECT_EQ(current().name, "摄影分享");
  EXPECT_EQ(current().id, kBoardA);
  // Compares the pointers, not the contents: both records refer to one manager list.
  EXPECT_EQ(current().baMangers.get(), notifier->state().baMangers.get());
}

}  // namespace
