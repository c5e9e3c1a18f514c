#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/account/api.h"
#include "features/account/install.h"
#include "features/me/user_info.h"
#include "tests/app/app_test_env.h"
#include "tests/support/python_fixtures.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"

namespace {

// Answers by fixture name. Tests read them with at(), which throws on a missing name, whereas
// operator[] would give an empty string, and that parses as a valid empty message.
std::map<std::string, std::string> pythonFixtures() {
  return testsupport::pythonFixtures(MAKE_ME_FIXTURES, ME_PYTHON_DIR);
}

std::string medalBytes(const std::vector<std::string>& names) {
  proto::MedalListResponse r;
  r.mutable_header()->set_code(proto::CS_SUCCESS);
  for (const auto& name : names) r.add_medals()->set_name(name);
  return r.SerializeAsString();
}

class UserRecordTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    accounts_ = std::make_unique<standin::AccountStandin>(*service_);
    standin::AccountUser user;
    user.userId = "u-1";
    user.nickname = "小明";
    user.phone = "13800000001";
    user.goldCoinAmount = 35;
    user.isVip = 1;
    user.vipStatus = 1;
    user.vipEndTime = 1893456000;
    user.inviteCode = "XM2026";
    accounts_->addUser(user);
    account::resetBetaTester();
    signIn("13800000001");
  }

  // Plants the code "1" for the phone so that the login has one to match, then saves the returned
  // token as the session's. An answer without a token throws at get<std::string>(), so a refused
  // login ends the test here.
  void signIn(const std::string& phone) {
    standin::sentCodes()[phone] = "1";
    auto answer = core::blockOn(account::verificationLogin(phone, "1", "d", "linux"));
    core::saveSessionToken(nlohmann::json::parse(answer)["data"]["token"].get<std::string>());
  }

  // Runs loadMyMedals against `bytes` and waits until the answer has been taken.
  void medalsAnswer(const std::string& bytes) {
    // Counted before the fetch, because a test may call this repeatedly: with two requests already
    // recorded, the wait ends only at the third.
    const auto before = service_->requestsTo("v1/user/medal").size();
    service_->onBytes("POST", "v1/user/medal", bytes);
    account::loadMyMedals();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return service_->requestsTo("v1/user/medal").size() > before; }));
    // A recorded request only proves that the service was asked; draining the loop lets the client
    // take the answer before the caller checks the flag.
    testsupport::drainLoop();
  }

  std::unique_ptr<standin::AccountStandin> accounts_;
  core::Container container_;
};

TEST_F(UserRecordTest, TheBetaFlagFollowsAnExactMedalName) {
  const auto fixtures = pythonFixtures();
  ASSERT_EQ(fixtures.count("medals_beta_fourth"), 1u);
  struct Case {
    const char* what;
    std::string answer;
    bool beta;
  };
  const Case cases[] = {
      {"fourth of five (independent encoder)", fixtures.at("medals_beta_fourth"), true},
      {"with a trailing blank, a prefix, a leading blank", fixtures.at("medals_near_misses"),
       false},
      {"first", medalBytes({"内测用户"}), true},
      {"only 内测", medalBytes({"内测"}), false},
      {"last of many", medalBytes({"a", "b", "c", "内测用户"}), true},
      {"no medals", fixtures.at("medals_none"), false},
  };
  for (const Case& c : cases) {
    // Starts from the opposite of the expected value, so a fetch that leaves the flag alone fails
    // the case. For "only 内测" the flag starts true and the answer has to turn it false.
    account::setBetaTester(!c.beta);
    medalsAnswer(c.answer);
    EXPECT_EQ(account::isBetaTester(), c.beta) << c.what;
  }
  // The request is an empty MedalListRequest: no bytes at all.
  for (const auto& request : service_->requestsTo("v1/user/medal")) {
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.header("content-type"), "application/x-protobuf");
  }
}

// Starts from a flag that is true, so treating a failure as an empty medal list would show up as
// false. The statuses 500 and 404 and an undecodable body must each leave it as it was.
TEST_F(UserRecordTest, AFailedFetchAfterASuccessKeepsTheFlag) {
  medalsAnswer(medalBytes({"内测用户"}));
  ASSERT_TRUE(account::isBetaTester());
  for (int status : {500, 404}) {
    const auto before = service_->requestsTo("v1/user/medal").size();
    service_->on("POST", "v1/user/medal", [status](const standin::RecordedRequest&) {
      return standin::Reply{.status = status, .body = ""};
    });
    account::loadMyMedals();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return service_->requestsTo("v1/user/medal").size() > before; }));
    testsupport::drainLoop();
    EXPECT_TRUE(account::isBetaTester()) << status;
  }
  // An answer that does not decode is a failure too.
  medalsAnswer(std::string("\xff\xff\xff", 3));
  // Each 0xff byte has the varint continuation bit set, so the first field tag never ends and the
  // parse fails.
  EXPECT_TRUE(account::isBetaTester());
}

// The second fetch answers at once with a medal that gives false; the first answers 300 ms after
// its request with one that would give true. Only the newest fetch may set the flag.
TEST_F(UserRecordTest, AnOlderFetchAnsweringLastChangesNothing) {
  int answered = 0;
  service_->on("POST", "v1/user/medal", [&](const standin::RecordedRequest&) {
    // The first fetch (beta) answers after the second (not beta).
    const bool first = ++answered == 1;
    return standin::Reply{.contentType = "application/x-protobuf",
                          .body = medalBytes(first ? std::vector<std::string>{"内测用户"}
                                                   : std::vector<std::string>{"早鸟"}),
                          .delay = std::chrono::milliseconds(first ? 300 : 0)};
  });
  account::loadMyMedals();
  // The second fetch starts only once the service has seen the first, which fixes which request
  // gets the delayed answer.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered == 1; }));
  account::loadMyMedals();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered == 2; }));
  // The condition is never met, so this just runs the loop for 500 ms, long enough for the 300 ms
  // answer to arrive before the check.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_FALSE(account::isBetaTester());
}

TEST_F(UserRecordTest, SignOutClearsTheFlagAndDropsAFetchOnItsWay) {
  account::install();
  medalsAnswer(medalBytes({"内测用户"}));
  ASSERT_TRUE(account::isBetaTester());
  bool answered = false;
  service_->on("POST", "v1/user/medal", [&](const standin::RecordedRequest&) {
    answered = true;
    return standin::Reply{.contentType = "application/x-protobuf",
                          .body = medalBytes({"内测用户"}),
                          .delay = std::chrono::milliseconds(200)};
  });
  account::loadMyMedals();
  // The service has the request but holds its reply for 200 ms, so the reset below falls between
  // the two.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered; }));
  // The reset alone (the generation unchanged) must also stop the late answer.
  app::resetSessionProviders(*container_.get(app::sessionResetProvider));
  EXPECT_FALSE(account::isBetaTester());
  // The check above covers the clearing; this 400 ms wait outlasts the 200 ms delay, so the next
  // one covers the late answer, which would set the flag again.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_FALSE(account::isBetaTester());
}

TEST_F(UserRecordTest, TheRecordCarriesCoinsMembershipAndInviteCode) {
  // The stand-in's hand-written record.
  proto::User user = core::blockOn(container_.get(me::userInfoProvider)->future());
  EXPECT_EQ(user.goldcoinamount(), 35);
  EXPECT_EQ(user.isvip(), 1);
  EXPECT_EQ(user.vipstatus(), 1);
  EXPECT_EQ(user.vipendtime(), 1893456000);
  EXPECT_EQ(user.invitecode(), "XM2026");
  EXPECT_EQ(core::currentUser.invitecode(), "XM2026");

  // The same fields from the independent encoder.
  const auto fixtures = pythonFixtures();
  ASSERT_EQ(fixtures.count("user_member"), 1u);
  service_->onBytes("GET", "v1/user/info", fixtures.at("user_member"));
  // The provider has already loaded a record, so refresh() is needed to fetch the replaced answer.
  user = core::blockOn(container_.get(me::userInfoProvider)->refresh());
  EXPECT_EQ(user.userid(), "u-py");
  EXPECT_EQ(user.nickname(), "派森");
  // The fraction shows that the coin amount is not cut to a whole number, which the 35 above could
  // not reveal.
  EXPECT_DOUBLE_EQ(user.goldcoinamount(), 35.5);
  EXPECT_EQ(user.vipendtime(), 1893456000);
  EXPECT_EQ(core::currentUser.email(), "py@example.com");
  service_->onBytes("GET", "v1/user/info", fixtures.at("user_expired"));
  user = core::blockOn(container_.get(me::userInfoProvider)->refresh());
  EXPECT_EQ(user.vipstatus(), 2);
  EXPECT_EQ(user.isvip(), 0);
}

}  // namespace
