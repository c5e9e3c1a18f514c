#include "features/account/current_user.h"

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/state/container.h"
#include "features/account/api.h"
#include "features/account/medals.h"
#include "tests/app/app_test_env.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"

namespace {

using account::currentUserProvider;
using account::myTaskInfoProvider;
using core::AsyncPhase;

// The container is new for each test, so providers start unread and no loaded value passes from
// one test to the next.
class CurrentUserTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    accounts_ = std::make_unique<standin::AccountStandin>(*service_);
    standin::AccountUser user;
    user.userId = "u-1";
    user.nickname = "小明";
    user.phone = "13800000001";
    user.medals = {"早鸟", "内测用户"};
    accounts_->addUser(user);
    // The flag outlives a test. It must start false, or the wait for it in the load test would end
    // before the medals had arrived.
    account::setBetaTester(false);
  }

  // Signs the stand-in's user in and makes its token the session's.
  void signIn() {
    standin::sentCodes()["13800000001"] = "1";
    auto answer = core::blockOn(account::verificationLogin("13800000001", "1", "d", "linux"));
    // A refused login has no token here, so get() throws and the test stops instead of going on
    // unsigned.
    auto token = nlohmann::json::parse(answer)["data"]["token"].get<std::string>();
    core::saveSessionToken(token);
  }

  std::unique_ptr<standin::AccountStandin> accounts_;
  core::Container container_;
};

TEST_F(CurrentUserTest, LoadReplacesTheCurrentUserAndReloadsTheMedals) {
  signIn();
  auto holder = container_.get(currentUserProvider);
  // Taking the holder starts nothing; the load begins with future().
  EXPECT_EQ(holder->state().phase, AsyncPhase::notRead);
  proto::User user = core::blockOn(holder->future());
  EXPECT_EQ(user.userid(), "u-1");
  EXPECT_EQ(user.nickname(), "小明");
  EXPECT_EQ(core::currentUser.phone(), "13800000001");
  EXPECT_EQ(holder->state().phase, AsyncPhase::value);
  // The medal list goes out after the user is loaded and sets the flag when it arrives.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return account::isBetaTester(); }));
  // A second read is the stored value: no new request.
  const auto before = service_->requestsTo("v1/user/info").size();
  EXPECT_EQ(core::blockOn(holder->future()).userid(), "u-1");
  EXPECT_EQ(service_->requestsTo("v1/user/info").size(), before);
}

TEST_F(CurrentUserTest, AMedalListThatArrivesAfterSignOutMarksNobody) {
  signIn();
  bool answered = false;
  // The session ends while the medal list is on its way.
  service_->on("POST", "v1/user/medal", [&](const standin::RecordedRequest&) {
    // Signing out inside the handler puts the end of the session after the request was sent and
    // before its answer is read. The answer does carry the medal, so the flag stays false because
    // of the sign-out.
    core::clearLoginState();
    answered = true;
    proto::MedalListResponse r;
    r.mutable_header()->set_code(proto::CS_SUCCESS);
    r.add_medals()->set_name("内测用户");
    return standin::Reply{.contentType = "application/x-protobuf", .body = r.SerializeAsString()};
  });
  core::blockOn(container_.get(currentUserProvider)->future());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered; }));
  // `answered` turns true while the reply is still being made. Draining the loop gives the client
  // its chance to handle it before the flag is checked.
  testsupport::drainLoop();
  EXPECT_FALSE(account::isBetaTester());
}

TEST_F(CurrentUserTest, AnAnswerWithoutUserEmptiesTheCurrentUser) {
  signIn();
  // A marker from an earlier user, to show that a successful answer without a user clears it
  // instead of leaving it.
  core::currentUser.set_userid("old");
  proto::UserInfoResponse empty;
  empty.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("GET", "v1/user/info", empty.SerializeAsString());
  proto::User user = core::blockOn(container_.get(currentUserProvider)->future());
  // Size 0 means that no field of the message is set.
  EXPECT_EQ(user.ByteSizeLong(), 0u);
  EXPECT_FALSE(core::currentUser.has_userid());
}

TEST_F(CurrentUserTest, AFailedLoadIsAnErrorAndKeepsTheCurrentUser) {
  signIn();
  // A marker that must survive: unlike an answer without a user, a failed request doesn't touch
  // the current user.
  core::currentUser.set_userid("kept");
  service_->on("GET", "v1/user/info", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  auto holder = container_.get(currentUserProvider);
  EXPECT_THROW(core::blockOn(holder->future()), account::AccountRequestError);
  EXPECT_EQ(holder->state().phase, AsyncPhase::error);
  EXPECT_EQ(core::currentUser.userid(), "kept");
  // No medal reload after a failed load.
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo("v1/user/medal").empty());
}

TEST_F(CurrentUserTest, ARefreshWhileLoadingReplacesTheLoadForEveryWaiter) {
  signIn();
  int answered = 0;
  service_->on("GET", "v1/user/info", [&](const standin::RecordedRequest&) {
    proto::UserInfoResponse r;
    r.mutable_header()->set_code(proto::CS_SUCCESS);
    // Counts the request and names the user by its turn. The delay below reads the same counter:
    // request 1 waits 300 ms, request 2 none.
    r.mutable_user()->set_userid(++answered == 1 ? "first" : "second");
    // The first answer arrives last.
    return standin::Reply{.contentType = "application/x-protobuf",
                          .body = r.SerializeAsString(),
                          .delay = std::chrono::milliseconds(answered == 1 ? 300 : 0)};
  });
  auto holder = container_.get(currentUserProvider);
  auto early = core::launch(holder->future());
  // Waits until the first request has reached the service. Without this the refresh could be the
  // one answered "first".
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered == 1; }));
  auto late = core::launch(holder->refresh());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return early.done() && late.done(); }));
  // The early waiter asked before the refresh, yet it gets the refresh's result and not that of
  // the load it started.
  EXPECT_EQ(early.get().userid(), "second");
  EXPECT_EQ(late.get().userid(), "second");
  // The replaced load's answer, when it lands, changes nothing.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(holder->state().value->userid(), "second");
  EXPECT_EQ(core::currentUser.userid(), "second");
}

TEST_F(CurrentUserTest, ANewSessionLoadsTheUserAgain) {
  signIn();
  auto holder = container_.get(currentUserProvider);
  EXPECT_EQ(core::blockOn(holder->future()).userid(), "u-1");
  // The same holder is kept across the sign-out. Its stored u-1 must not be handed to the next
  // session, so future() has to send a new request.
  core::clearLoginState();
  standin::AccountUser other;
  other.userId = "u-2";
  other.phone = "13800000002";
  accounts_->addUser(other);
  standin::sentCodes()["13800000002"] = "2";
  auto answer = core::blockOn(account::verificationLogin("13800000002", "2", "d", "linux"));
  core::saveSessionToken(nlohmann::json::parse(answer)["data"]["token"].get<std::string>());
  EXPECT_EQ(core::blockOn(holder->future()).userid(), "u-2");
}

TEST_F(CurrentUserTest, TaskInfoHoldsTheDecodedAnswer) {
  signIn();
  auto holder = container_.get(myTaskInfoProvider);
  nlohmann::json info = core::blockOn(holder->future());
  EXPECT_EQ(info["code"], 1);
  EXPECT_EQ(info["data"]["nicknameEditNumber"], 0);
  ASSERT_EQ(service_->requestsTo("v1/coin/task/my-task-info").size(), 1u);
  EXPECT_EQ(service_->requestsTo("v1/coin/task/my-task-info")[0].body, "");

  service_->on("POST", "v1/coin/task/my-task-info",
               [](const standin::RecordedRequest&) { return standin::Reply{.body = "<html>"}; });
  // The answer isn't JSON, so decoding throws. The value from the earlier load is dropped too, not
  // kept beside the error.
  EXPECT_ANY_THROW(core::blockOn(holder->refresh()));
  EXPECT_FALSE(holder->state().value.has_value());
}

// A failed request comes back as empty text, not as an exception as with the user load, so callers
// have to check for "".
TEST_F(CurrentUserTest, UserDataFailureGivesEmptyText) {
  signIn();
  EXPECT_NE(core::blockOn(account::getUserData()), "");
  service_->on("POST", "v1/user/get-user-data", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 502, .body = ""};
  });
  EXPECT_EQ(core::blockOn(account::getUserData()), "");
}

}  // namespace
