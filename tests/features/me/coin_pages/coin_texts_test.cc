/*
 * Checks the rules behind the coin and membership pages as plain function calls, with no window,
 * service or main loop. Most tests run a table of cases, with the input streamed into the failure
 * message to tell which row broke. Inputs are often parsed from JSON text, because whether a
 * number was sent as 30 or 30.0 decides what is shown.
 */
#include "features/me/coin_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "features/me/coin_records.h"
#include "features/me/membership.h"
#include "ui/format/dates.h"

namespace {

using nlohmann::json;

// Integers and floating-point numbers stay apart: 30 and 30.0 are equal in value but keep their
// own look. Of a float just the value survives parsing, so 19.90 loses its last zero and 1e3
// becomes 1000.0. Minus zero drops its sign, and anything that is not a number, even "30" in
// quotes, gives an empty text.
TEST(CoinTexts, NumbersShowAsTheyWereSent) {
  struct Case {
    const char* sent;
    const char* shown;
  };
  const Case cases[] = {
      {"30", "30"},   {"30.0", "30.0"}, {"19.90", "19.9"}, {"0", "0"},
      {"-5", "-5"},   {"12.5", "12.5"}, {"-0.0", "0.0"},   {"1e3", "1000.0"},
      {"0.1", "0.1"}, {"\"30\"", ""},   {"null", ""},      {"true", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(me::jsonNumberText(json::parse(c.sent)), c.shown) << c.sent;
  }
  // JSON text has no way to write NaN, so the value is built directly.
  EXPECT_EQ(me::jsonNumberText(json(std::numeric_limits<double>::quiet_NaN())), "");
}

// The sign and the gain flag go together: below zero the text keeps its minus and gain is false,
// everything else gets a plus. Minus zero is not below zero, so it reads "+0.0" and counts as a
// gain.
TEST(CoinTexts, ChangesBelowZeroKeepTheirSignOthersGainAPlusInRed) {
  struct Case {
    const char* sent;
    const char* text;
    bool gain;
  };
  const Case cases[] = {
      {"0", "+0", true},       {"-5", "-5", false},    {"12.5", "+12.5", true},
      {"-2.5", "-2.5", false}, {"-0.0", "+0.0", true}, {"20", "+20", true},
  };
  for (const Case& c : cases) {
    const me::CoinAmountLook look = me::coinAmountLook(json::parse(c.sent));
    EXPECT_EQ(look.text, c.text) << c.sent;
    EXPECT_EQ(look.gain, c.gain) << c.sent;
  }
}

// The images may come as a JSON array or as a string holding one. One entry that is not a string
// spoils the whole list, wherever it stands, and the address must be http or https, so a file
// address or a bare path gives nothing.
TEST(CoinTexts, AnOrderShowsTheFirstWebAddressOfItsImageList) {
  struct Case {
    json images;
    std::optional<std::string> first;
  };
  const Case cases[] = {
      {R"(["https://cdn.invalid/a.png","https://cdn.invalid/b.png"])", "https://cdn.invalid/a.png"},
      {json::array({"http://cdn.invalid/x.jpg"}), "http://cdn.invalid/x.jpg"},
      {"[]", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"url":"https://cdn.invalid/a.png"})", std::nullopt},
      {R"([1, "https://cdn.invalid/a.png"])", std::nullopt},
      {R"(["https://cdn.invalid/a.png", 2])", std::nullopt},
      {R"([""])", std::nullopt},
      {R"(["file:///etc/passwd"])", std::nullopt},
      {R"(["/home/user/a.png"])", std::nullopt},
      {nullptr, std::nullopt},
      {42, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(me::firstProductImage(c.images), c.first) << c.images.dump();
  }
}

// The stray 7 in the list is dropped, leaving one order, while total stays at the 51 that was
// sent. The note depends on total alone and starts above 50. A refusal passes on the service's
// message; an unreadable answer still yields some text to show.
TEST(CoinTexts, OrderAnswersGiveListAndTotalOrTheMessage) {
  auto ok = me::decodeCoinOrders(
      R"({"code":1,"msg":"success","data":{"list":[{"productName":"a"},7],"total":51}})");
  ASSERT_TRUE(ok.orders);
  EXPECT_EQ(ok.orders->orders.size(), 1u);
  EXPECT_EQ(ok.orders->total, 51);
  EXPECT_TRUE(me::showsRecentOrdersNote(51));
  EXPECT_FALSE(me::showsRecentOrdersNote(50));
  auto refused = me::decodeCoinOrders(R"({"code":0,"msg":"请稍后再试","data":null})");
  EXPECT_FALSE(refused.orders);
  EXPECT_EQ(refused.msg, "请稍后再试");
  auto broken = me::decodeCoinOrders("<html>");
  EXPECT_FALSE(broken.orders);
  EXPECT_FALSE(broken.msg.empty());
}

// Status 0 ignores the end time, 1 and 2 put it into their line, and an unknown status such as 3
// or -1 has no line but keeps the renew label. An end time of 0 leaves the date blank within the
// line.
TEST(Membership, TheStateLineFollowsStatusAndEndTime) {
  const std::int64_t end = 1893456000;
  const std::string endText = ui::formatTimestampSeconds(end);
  // With an empty date text the rows with and without an end time would expect the same line and
  // prove nothing.
  ASSERT_FALSE(endText.empty());
  struct Case {
    std::int64_t status;
    std::int64_t endTime;
    std::optional<std::string> line;
    const char* action;
  };
  const Case cases[] = {
      {0, end, "未开通", "开通"},      {1, end, "到期日：" + endText, "续费"},
      {1, 0, "到期日：", "续费"},      {2, end, "已于" + endText + "过期", "续费"},
      {2, 0, "已于过期", "续费"},      {3, end, std::nullopt, "续费"},
      {-1, end, std::nullopt, "续费"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(me::vipStateLine(c.status, c.endTime), c.line) << c.status << " " << c.endTime;
    EXPECT_EQ(me::vipActionLabel(c.status), c.action) << c.status;
  }
}

// Targets are clamped to the strip: 300 + 220 = 520 becomes 500, and 100 - 220 = -120 becomes 0. A
// NaN position also goes to 0.
TEST(Membership, ArrowsStepByTwoHundredTwentyWithinTheStrip) {
  EXPECT_EQ(me::rightArrowTarget(0, 500), 220);
  EXPECT_EQ(me::rightArrowTarget(300, 500), 500);  // near the end: exactly the end
  EXPECT_EQ(me::rightArrowTarget(500, 500), 500);
  EXPECT_EQ(me::leftArrowTarget(500), 280);
  EXPECT_EQ(me::leftArrowTarget(100), 0);  // near the start: exactly 0
  EXPECT_EQ(me::leftArrowTarget(std::nan("")), 0);

  // An arrow shows while there is room on its side: at 0 of 400 just the right one, at 10 both, at
  // 400 just the left one.
  const me::PlanStripScroll start = me::planStripScrolled(0, 400);
  EXPECT_FALSE(start.leftArrow);
  EXPECT_TRUE(start.rightArrow);
  const me::PlanStripScroll middle = me::planStripScrolled(10, 400);
  EXPECT_TRUE(middle.leftArrow);
  EXPECT_TRUE(middle.rightArrow);
  const me::PlanStripScroll end = me::planStripScrolled(400, 400);
  EXPECT_TRUE(end.leftArrow);
  EXPECT_FALSE(end.rightArrow);
  EXPECT_EQ(end.offset, 400);
  // Before any scrolling the right arrow goes by the number of plans, and three is the first count
  // that shows it.
  for (std::size_t n : {0, 1, 2}) EXPECT_FALSE(me::rightArrowAfterLoad(n)) << n;
  EXPECT_TRUE(me::rightArrowAfterLoad(3));
}

// The comparison is strict and by value, so 30 against 30.0 shows nothing. Both sides must be
// numbers: "40" in quotes or a null price gives false.
TEST(Membership, TheStruckPriceShowsOnlyAboveThePrice) {
  EXPECT_TRUE(me::showsOriginalPrice(json(19.9), json(30)));
  EXPECT_FALSE(me::showsOriginalPrice(json(30), json(30.0)));
  EXPECT_FALSE(me::showsOriginalPrice(json(30), json(20)));
  EXPECT_FALSE(me::showsOriginalPrice(json(30), json("40")));
  EXPECT_FALSE(me::showsOriginalPrice(json(nullptr), json(40)));
}

}  // namespace
