/*
 * Pins down the plain functions under the coin mall: how an amount is written, how a product's
 * JSON is read, which check an order fails and how a task answer becomes counts. The tests pass
 * values straight in and compare the results with literals, so no page, service or event loop
 * takes part. They share no state and can run in any order. Most of the rows are edge cases, where
 * a changed fallback would otherwise go unnoticed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "features/me/coin_amount.h"
#include "features/me/coin_product.h"
#include "features/me/coin_tasks.h"

namespace {

using nlohmann::json;

TEST(CoinAmount, ShortestRoundTripInPlainNotationAlwaysWithAFraction) {
  // Negative zero, NaN and infinity all come out as "0.0", so no sign or word reaches the page.
  // 0.1 + 0.2 needs all 17 digits because "0.3" would read back as a different double.
  const std::pair<double, const char*> cases[] = {
      {0, "0.0"},
      {-0.0, "0.0"},
      {12, "12.0"},
      {7.5, "7.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000.0"},
      {1e-7, "0.0000001"},
      {-20, "-20.0"},
      {1280, "1280.0"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0"},
      {std::numeric_limits<double>::infinity(), "0.0"},
  };
  for (const auto& [amount, text] : cases) {
    EXPECT_EQ(me::formatCoinAmount(amount), text) << amount;
  }
  // Every text reads back as the same value.
  for (double amount : {0.1 + 0.2, 1e21, 123.456, 1e300, 1e-300}) {
    // Exact equality is intended, since a tolerance would hide lost digits. 1e300 and 1e-300 run
    // to hundreds of characters in plain notation, yet both are normal doubles, so std::stod does
    // not throw.
    EXPECT_EQ(std::stod(me::formatCoinAmount(amount)), amount);
  }
}

TEST(CoinProduct, ImageUrlsAreAJsonArrayOfTextsOrNothing) {
  // The field is a text that itself holds JSON. One bad element empties the whole list: ["a.png",
  // 3] yields nothing, not the one good URL.
  const std::pair<json, std::vector<std::string>> cases[] = {
      {R"(["a.png","b.png","c.png"])", {"a.png", "b.png", "c.png"}},
      {R"(["a.png"])", {"a.png"}},
      {"[]", {}},
      {"图片待上传", {}},
      {R"(["a.png", 3])", {}},
      {R"({"url":"a.png"})", {}},
      {json::array({"a.png"}), {}},  // an array, but not in a text
      {nullptr, {}},
  };
  for (const auto& [field, urls] : cases) {
    SCOPED_TRACE(field.dump());
    EXPECT_EQ(me::productImageUrls(json{{"imageUrls", field}}), urls);
  }
  EXPECT_TRUE(me::productImageUrls(json::object()).empty());
}

TEST(CoinProduct, OnlyAMemberPaysTheMemberPrice) {
  const json product = {{"id", 7}, {"price", 120}, {"priceVip", 100}, {"stock", 3}};
  // Only isVip 1 gets the member price. A 2 pays 120 just as 0 does, so testing the flag for
  // non-zero would break the third line.
  EXPECT_EQ(me::applicablePrice(product, 1), 100);
  EXPECT_EQ(me::applicablePrice(product, 0), 120);
  EXPECT_EQ(me::applicablePrice(product, 2), 120);
  EXPECT_EQ(me::orderPrice(product, 1), 100);
  EXPECT_EQ(me::orderPrice(product, 2), 120);
  // Prices show as sent.
  EXPECT_EQ(me::priceText(json(120)), "120");
  // No fraction is added here, unlike formatCoinAmount, which would write 120 as "120.0".
  EXPECT_EQ(me::priceText(json(7.5)), "7.5");
}

TEST(CoinProduct, TheChecksBeforeAnOrder) {
  using me::ExchangeCheck;
  const json product = {{"price", 120}, {"priceVip", 100}, {"stock", 3}};
  json soldOut = product;
  soldOut["stock"] = 0;
  json noStock = product;
  // A missing stock field has to count as sold out, the same as a stock of 0.
  noStock.erase("stock");
  json realPrice = product;
  // A balance of 10000 would cover 119.5, but a price that is not an integer ends in badPrice
  // before any confirmation.
  realPrice["price"] = 119.5;
  struct Case {
    const json& product;
    std::int64_t isVip;
    double balance;
    ExchangeCheck check;
  };
  // The balance is held against the price this account pays: 100 is enough for a member, while
  // 119.99 is too little against 120, so it must not be rounded up.
  const Case cases[] = {
      {product, 0, 120, ExchangeCheck::confirm},  // exactly the price passes
      {product, 0, 119, ExchangeCheck::tooFewCoins},
      {product, 0, 119.99, ExchangeCheck::tooFewCoins},
      {product, 1, 100, ExchangeCheck::confirm},
      {product, 1, 99, ExchangeCheck::tooFewCoins},
      {soldOut, 0, 10000, ExchangeCheck::outOfStock},
      {soldOut, 0, 0, ExchangeCheck::outOfStock},  // stock is checked first
      {noStock, 0, 10000, ExchangeCheck::outOfStock},
      {realPrice, 0, 10000, ExchangeCheck::badPrice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product.dump() + " isVip " + std::to_string(c.isVip) + " balance " +
                 std::to_string(c.balance));
    EXPECT_EQ(me::checkExchange(c.product, c.isVip, c.balance), c.check);
  }
}

TEST(CoinTasks, CountsStayDoneUnlessTheAnswerSaysOtherwise) {
  auto answer = [](json data) { return json{{"code", 1}, {"msg", "ok"}, {"data", data}}; };
  struct Case {
    const char* name;
    std::optional<json> info;
    std::int64_t raffle, nickname, avatar;
    std::optional<std::string> refusal;
  };
  // Each count falls back to 1 by itself: {"raffleTimes": 0} gives 0, 1, 1. The text "0" and the
  // real number 0.0 are not integers and give 1 as well. A refusal gives 1 for all three and keeps
  // its message.
  const Case cases[] = {
      {"none yet", std::nullopt, 1, 1, 1, std::nullopt},
      {"only the raffle open",
       answer({{"raffleTimes", 0}, {"nicknameEditNumber", 1}, {"avatarEditNumber", 3},
               {"adsWatchNumber", 0}}),
       0, 1, 3, std::nullopt},
      {"a count of 2", answer({{"raffleTimes", 2}, {"nicknameEditNumber", 0}, {"avatarEditNumber", 0}}),
       2, 0, 0, std::nullopt},
      {"a missing count", answer({{"raffleTimes", 0}}), 0, 1, 1, std::nullopt},
      {"a count that is not an integer", answer({{"raffleTimes", "0"}, {"avatarEditNumber", 0.0}}),
       1, 1, 1, std::nullopt},
      {"refused", json{{"code", 0}, {"msg", "任务服务维护中"}, {"data", nullptr}}, 1, 1, 1,
       "任务服务维护中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const me::CoinTaskCounts counts = me::coinTaskCounts(c.info);
    EXPECT_EQ(counts.raffleTimes, c.raffle);
    EXPECT_EQ(counts.nicknameEditNumber, c.nickname);
    EXPECT_EQ(counts.avatarEditNumber, c.avatar);
    EXPECT_EQ(counts.refusal, c.refusal);
  }
}

}  // namespace
