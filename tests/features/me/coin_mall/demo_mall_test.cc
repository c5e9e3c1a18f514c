// The demo service (`make run`) answers the coin mall and the raffle as the service does.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/text/json_text.h"
#include "features/account/api.h"
#include "features/me/api.h"
#include "features/me/coin_mall_api.h"
#include "features/me/coin_product.h"
#include "tests/app/app_test_env.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_codes.h"

namespace {

using nlohmann::json;

class DemoMallTest : public apptest::AppTest {
 protected:
  // The order matters: the demo data goes in first, the code is registered for the phone before
  // the login presents it, and the token can be saved only once the login has answered.
  void SetUp() override {
    AppTest::SetUp();
    standin::installDemoData(*service_);
    standin::sentCodes()["13800000000"] = "1";
    const json answer = core::parseJson(
        core::blockOn(account::verificationLogin("13800000000", "1", "d", "linux")));
    core::saveSessionToken(answer["data"]["token"].get<std::string>());
  }
  // Blocks until the task is done, so the steps of a test run strictly one after another.
  static json call(core::Task<std::string> task) {
    return core::parseJson(core::blockOn(std::move(task)));
  }
  // Asks the service again on every call, so the difference between two calls is what the service
  // booked.
  double balance() { return core::blockOn(account::getUserInfo()).user().goldcoinamount(); }
};

TEST_F(DemoMallTest, TheDemoUserExchangesAProductAndEntersTheRaffleOnce) {
  const json list = call(me::getRecommendedProducts());
  ASSERT_EQ(list["code"], 1);
  const auto& products = list["data"]["list"];
  ASSERT_EQ(products.size(), 12u);
  int soldOut = 0, broken = 0, single = 0, three = 0;
  for (const auto& p : products) {
    EXPECT_FALSE(p.contains("description")) << "only the detail carries it";
    soldOut += me::productStock(p) == 0;
    const auto urls = me::productImageUrls(p);
    // An image field that cannot be read comes back as an empty list, which is what counts as
    // broken here.
    broken += urls.empty();
    single += urls.size() == 1;
    three += urls.size() == 3;
  }
  EXPECT_EQ(soldOut, 1);
  EXPECT_EQ(broken, 1);
  EXPECT_GE(single, 1);
  EXPECT_GE(three, 1);
  const json detail = call(me::getProductDetail(1));
  ASSERT_EQ(detail["code"], 1);
  EXPECT_NE(me::productDescription(detail["data"]["product"]).find("](https://"),
            std::string::npos);

  // A member pays the member price; the service takes it from the balance.
  const double before = balance();
  const auto price = me::orderPrice(detail["data"]["product"], 1);
  ASSERT_TRUE(price);
  // The refused order runs after the balance was noted. The check below expects exactly one price
  // to be gone, so it would also catch coins taken by this refusal.
  EXPECT_EQ(call(me::createCoinOrder(1, *price + 1))["code"], 0) << "a wrong price is refused";
  EXPECT_EQ(call(me::createCoinOrder(1, *price))["code"], 1);
  EXPECT_DOUBLE_EQ(balance(), before - static_cast<double>(*price));
  const json orders = call(me::getCoinOrders());
  // The order just placed is expected at the front of the list.
  EXPECT_EQ(orders["data"]["list"][0]["productName"], me::productName(detail["data"]["product"]));
  EXPECT_EQ(call(me::createCoinOrder(3, 300))["code"], 0) << "sold out";

  // The raffle is open, awards coins once and posts into its chat.
  json tasks = call(account::getMyTaskInfo());
  EXPECT_EQ(tasks["data"]["raffleTimes"], 0);
  EXPECT_EQ(tasks["data"]["avatarEditNumber"], 0);
  EXPECT_EQ(tasks["data"]["nicknameEditNumber"], 1);
  // Held by reference so that the histories read after the draw are the account's current ones.
  standin::DemoAccount& account = standin::demoAccount(standin::kDemoUserId);
  ASSERT_TRUE(account.catalog.count(standin::kDemoRaffleChat));
  // Noted before the draw: a message posted by the raffle moves the sequence on, and the later
  // comparison relies on that.
  const std::int64_t nextMessage = account.histories->nextSequence(standin::kDemoRaffleChat);
  const double beforeRaffle = balance();
  EXPECT_EQ(call(me::drawRaffle())["code"], 1);
  EXPECT_GT(balance(), beforeRaffle);
  EXPECT_GT(account.histories->nextSequence(standin::kDemoRaffleChat), nextMessage);
  // The count went from 0 to 1, which is why the second draw is refused.
  EXPECT_EQ(call(account::getMyTaskInfo())["data"]["raffleTimes"], 1);
  EXPECT_EQ(call(me::drawRaffle())["code"], 0) << "once a day";
}

}  // namespace
