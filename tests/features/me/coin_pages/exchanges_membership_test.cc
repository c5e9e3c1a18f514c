#include <gtest/gtest.h>

#include "app/home/home_registry.h"
#include "app/home/placeholders.h"
#include "features/me/install.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/membership_page.h"
#include "features/me/views/my_exchanges_page.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "tests/support/standin_service.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"

namespace {

using nlohmann::json;
using standin::coinOrder;
using standin::kCoinOrdersPath;
using standin::kVipBenefitsPath;
using standin::kVipProductsPath;
using standin::vipBenefit;
using standin::vipPlan;

// The orders lie one hour apart, newest first, and each costs 100, the amount looked for on the
// cards.
std::vector<json> orders(int n) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(coinOrder("商品" + std::to_string(i), R"(["https://cdn.invalid/p.png"])", 100,
                            1700000000 - i * 3600));
  }
  return out;
}

std::vector<json> plans(int n) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) out.push_back(vipPlan("方案" + std::to_string(i), 30, 30, "说明"));
  return out;
}

// open() returns without waiting, so a test can look at the page before the answer arrives; it
// gives null if the page is not found.
class ExchangesTest : public metest::CoinEnv {
 protected:
  me::MyExchangesPage* open() {
    me::showMyExchangesDialog(*page_);
    return topAs<me::MyExchangesPage>();
  }
};

// Runs both sides of the limit. With 51 orders the page still holds 50 cards, and the total of 51
// is what brings up the note.
TEST_F(ExchangesTest, FiftyOrdersShowNoNoteFiftyOneShowTheFiftyAndTheNote) {
  for (int total : {50, 51}) {
    SCOPED_TRACE(total);
    me_->setOrders(orders(total), total);
    auto* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->showsEmptyText());  // until the answer
    // Each round opens a new page, so its total reaches this value through its own answer.
    ASSERT_TRUE(waitFor([&] { return page->state().total == total; }));
    EXPECT_EQ(page->cardCount(), 50);
    EXPECT_EQ(page->showsRecentNote(), total == 51);
    EXPECT_EQ(uitest::findLabel(*page, "显示最近50记录") != nullptr, total == 51);
    EXPECT_FALSE(page->showsEmptyText());
    EXPECT_NE(uitest::findLabel(*page, "我的兑换"), nullptr);
    EXPECT_NE(uitest::findLabel(*page, "实付：100金币"), nullptr);
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
  // Holds for both rounds: even with 51 orders no second page is asked for.
  for (const auto& r : service_->requestsTo(kCoinOrdersPath)) {
    EXPECT_EQ(r.body, R"({"size":50,"page":1})");
  }
}

// Three ways to end up without cards: an empty list, a refusal and a failed request. The empty
// text shows in each case, but the refusal alone adds a toast.
TEST_F(ExchangesTest, ARefusalToastsAndAFailureChangesNothing) {
  me_->setOrders({}, 0);
  auto* empty = open();
  ASSERT_NE(empty, nullptr);
  // A recorded request does not mean that its answer has been handled, hence the drain before the
  // checks.
  ASSERT_TRUE(waitFor([&] { return requests(kCoinOrdersPath) == 1; }));
  testsupport::drainLoop();
  EXPECT_TRUE(empty->showsEmptyText());
  EXPECT_NE(uitest::findLabel(*empty, "暂无兑换记录"), nullptr);
  for (auto& d : ui::openDialogs(*page_)) d->pop();

  me_->refuse(kCoinOrdersPath, 0, "订单服务维护中");
  auto* refused = open();
  ASSERT_TRUE(waitFor([&] { return toasted("订单服务维护中"); }));
  EXPECT_TRUE(refused->showsEmptyText());
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  // Clears the refusal's toast, so that the empty list expected at the end speaks for the failure
  // alone.
  overlay_->closeAll();

  me_->fail(kCoinOrdersPath);
  auto* failed = open();
  // The third request of this test, after the empty list and the refusal.
  ASSERT_TRUE(waitFor([&] { return requests(kCoinOrdersPath) == 3; }));
  // The condition is never true, so the loop runs for the full 200 ms, time enough for an unwanted
  // toast to appear.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(failed->showsEmptyText());
  EXPECT_TRUE(overlay_->toastTexts().empty());
}

// The answer is held back for 200 ms and the dialog closed in the meantime. The 400 ms wait then
// lets the answer arrive with its page gone; the test passes if nothing breaks and no dialog is
// open.
TEST_F(ExchangesTest, AnAnswerAfterTheDialogClosedChangesNothing) {
  me_->setOrders(orders(3), 3);
  me_->setDelay(kCoinOrdersPath, std::chrono::milliseconds(200));
  open();
  // The request has to be on its way before the dialog closes, or there would be no late answer to
  // test.
  ASSERT_TRUE(waitFor([&] { return requests(kCoinOrdersPath) == 1; }));
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(top(), nullptr);
}

// open() waits for the content but does not report a timeout: the page it returns may still be
// hidden, so tests that need the content check for it.
class MembershipTest : public metest::CoinEnv {
 protected:
  me::MembershipPage* open() {
    me::showMembershipDialog(*page_, *container_);
    auto* page = topAs<me::MembershipPage>();
    if (page) waitFor([&] { return page->showsContent(); });
    return page;
  }
  // The dialog was opened with *container_, so it is popped and the loop drained before the
  // container is replaced.
  void close() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    testsupport::drainLoop();
    container_ = std::make_unique<core::Container>();  // the next record loads afresh
  }
};

// Shows the state-line rules on the real page. Status 3 has no line, which the page gives as an
// empty text while the action still reads as a renewal.
TEST_F(MembershipTest, TheHeaderShowsTheRecordsMembership) {
  const std::int64_t end = 1893456000;
  struct Case {
    std::int64_t status;
    std::int64_t endTime;
    std::string line;
    const char* action;
  };
  const Case cases[] = {
      {0, 0, "未开通", "开通"},
      {1, end, "到期日：" + ui::formatTimestampSeconds(end), "续费"},
      {1, 0, "到期日：", "续费"},
      {2, end, "已于" + ui::formatTimestampSeconds(end) + "过期", "续费"},
      {3, end, "", "续费"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Changes the record before open(), which loads it into the new container that close() left
    // behind.
    setUser([&](standin::AccountUser& u) {
      u.vipStatus = c.status;
      u.vipEndTime = c.endTime;
      u.isVip = c.status == 1;
    });
    auto* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->showsContent());
    EXPECT_EQ(page->stateLine(), c.line);
    EXPECT_EQ(page->actionLabel(), c.action);
    EXPECT_NE(uitest::findLabel(*page, "小明"), nullptr);
    close();
  }
}

// The user record fails with a 500 while the plans and benefits keep their normal answers. The
// benefits are still asked for, so loading them does not depend on the record, and their arrival
// must not reveal the page.
TEST_F(MembershipTest, NothingShowsWhileTheRecordLoadsOrAfterItFailed) {
  service_->on("GET", "v1/user/info", [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  me::showMembershipDialog(*page_, *container_);
  auto* page = topAs<me::MembershipPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->showsContent());
  ASSERT_TRUE(
      waitFor([&] { return requests("v1/user/info") >= 1 && requests(kVipBenefitsPath) == 1; }));
  EXPECT_FALSE(page->showsContent());
}

// Two plans or fewer show no arrow. Three show the right one, and the clicks then go to the end of
// the strip and back.
TEST_F(MembershipTest, ArrowsFollowThePlanCountAndStayWithinTheStrip) {
  for (int n : {0, 2, 3}) {
    SCOPED_TRACE(n);
    me_->setVipPlans(plans(n));
    auto* page = open();
    ASSERT_NE(page, nullptr);
    // With n = 0 the plan list has the expected size before any answer. The benefits are asked for
    // after the plan answer, so that request tells that the empty answer is in.
    ASSERT_TRUE(waitFor([&] {
      return requests(kVipBenefitsPath) >= 1 && page->plans().size() == static_cast<size_t>(n);
    }));
    EXPECT_FALSE(page->leftArrowShown());
    EXPECT_EQ(page->rightArrowShown(), n == 3);
    if (n == 3) {
      Gtk::Adjustment& strip = page->stripAdjustment();
      // The largest scroll value is the content's width less the visible part.
      const double max = strip.get_upper() - strip.get_page_size();
      ASSERT_GT(max, 0);
      ASSERT_LT(max, 220);  // one step reaches the end: the clamp
      uitest::clickMiddle(page->rightArrow());
      EXPECT_DOUBLE_EQ(strip.get_value(), max);
      EXPECT_FALSE(page->rightArrowShown());
      EXPECT_TRUE(page->leftArrowShown());
      uitest::clickMiddle(page->leftArrow());
      EXPECT_DOUBLE_EQ(strip.get_value(), 0);
      EXPECT_FALSE(page->leftArrowShown());
      EXPECT_TRUE(page->rightArrowShown());
      // Leaving 0 by scrolling shows the left arrow.
      strip.set_value(5);
      uitest::settle();  // a relayout keeps the position
      EXPECT_TRUE(page->leftArrowShown());
      EXPECT_DOUBLE_EQ(strip.get_value(), 5);
      EXPECT_DOUBLE_EQ(page->stripScroll().offset, 5);
    }
    close();
  }
  // The plans asked for are this platform's.
  for (const auto& r : service_->requestsTo(kVipProductsPath)) {
    EXPECT_EQ(r.body, R"({"platform":"linux"})");
  }
}

// The answer is written out as text because the spelling of the numbers matters: 30 beside 30.0,
// 19.90, a price in quotes and a null original.
TEST_F(MembershipTest, PricesShowAsSentAndOnlyAHigherOriginalIsStruck) {
  service_->on("POST", kVipProductsPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = R"({"code":1,"msg":"ok","data":{"list":[
        {"name":"月","price":30,"priceOriginal":30,"description":"a"},
        {"name":"季","price":30.0,"priceOriginal":45,"description":"b"},
        {"name":"年","price":19.90,"priceOriginal":19.90,"description":"c"},
        {"name":"坏","price":"9","priceOriginal":null,"description":"d"}]}})"};
  });
  me_->setBenefits({vipBenefit("标识", "专属"), vipBenefit("文件", "1GB")});
  auto* page = open();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->plans().size() == 4 && page->benefits().size() == 2; }));
  using Texts = std::pair<std::string, std::string>;
  // The pair holds the price and the struck original, empty when not shown. An equal original
  // stays away (30 and 30), a higher one appears (45 over 30.0), and the quoted price of the last
  // plan leaves both texts empty.
  EXPECT_EQ(page->priceTexts(0), Texts("30", ""));
  EXPECT_EQ(page->priceTexts(1), Texts("30.0", "45"));
  EXPECT_EQ(page->priceTexts(2), Texts("19.9", ""));
  EXPECT_EQ(page->priceTexts(3), Texts("", ""));
  EXPECT_NE(uitest::findLabel(*page, "30.0"), nullptr);
  // Two benefits and the closing tile.
  EXPECT_EQ(page->benefitTiles(), 3);
  EXPECT_NE(uitest::findLabel(*page, "更多敬请期待..."), nullptr);
  // The first plan is selected without a click.
  EXPECT_EQ(page->selectedPlan(), 0);
  page->selectPlan(2);
  EXPECT_EQ(page->selectedPlan(), 2);
}

// The two requests run in sequence, plans before benefits. A refusal is still an answer, so the
// sequence goes on after its toast; a failed plan request ends it.
TEST_F(MembershipTest, ARefusedPlanListStillAsksForTheBenefitsAFailedOneDoesNot) {
  me_->refuse(kVipProductsPath, 0, "暂无可用方案");
  me_->setBenefits({vipBenefit("标识", "专属")});
  auto* page = open();
  ASSERT_TRUE(waitFor([&] { return page->benefits().size() == 1; }));
  EXPECT_TRUE(toasted("暂无可用方案"));
  EXPECT_TRUE(page->plans().empty());
  close();
  me_->fail(kVipProductsPath);
  // The first half has already asked for the benefits, so the second half compares with this count
  // instead of zero.
  const auto benefitsBefore = requests(kVipBenefitsPath);
  page = open();
  ASSERT_TRUE(waitFor([&] { return requests(kVipProductsPath) == 2; }));
  // Gives a wrongly sent benefits request time to turn up before the count is compared.
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(requests(kVipBenefitsPath), benefitsBefore);
  EXPECT_EQ(page->benefitTiles(), 1);  // only "更多敬请期待..."
}

// Runs for a non-member and a member, whose buttons are labelled differently but must do the same:
// toast, send nothing and leave the dialog open.
TEST_F(MembershipTest, TheBuyButtonOnlySaysItIsNotSold) {
  for (std::int64_t status : {0, 1}) {
    setUser([&](standin::AccountUser& u) { u.vipStatus = status; });
    auto* page = open();
    ASSERT_NE(page, nullptr);
    // The status doubles as the round number: one benefits request by the end of round 0, two by
    // the end of round 1.
    ASSERT_TRUE(
        waitFor([&] { return requests(kVipBenefitsPath) == static_cast<size_t>(status + 1); }));
    testsupport::drainLoop();
    // Taken after loading has finished, so a higher count afterwards could come from the click
    // alone.
    const auto before = service_->requests().size();
    uitest::clickMiddle(page->actionButton());
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(toasted("暂不支持购买!"));
    EXPECT_EQ(service_->requests().size(), before);
    EXPECT_EQ(top(), page);  // still open, nothing else shown
    // Removes the toast, so that the next round has to produce its own.
    overlay_->closeAll();
    close();
  }
}

// Pictures the membership page for a non-member and a member, and the exchanges page, in both
// palettes.
TEST_F(MembershipTest, Snapshots) {
  me_->setVipPlans({vipPlan("月度会员", 30, 30, "按月开通，随时可停"),
                    vipPlan("季度会员", 79.9, 90.0, "三个月，立省10元"),
                    vipPlan("年度会员", 268, 268, "全年畅享全部权益"),
                    vipPlan("连续包月", 19.9, 19.9, "每月自动续费")});
  me_->setBenefits({vipBenefit("会员标识", "昵称旁展示专属会员标识"),
                    vipBenefit("大文件传输", "单个文件最大可发送1GB"),
                    vipBenefit("高清图片", "图片上传上限提升到50MB"),
                    vipBenefit("网盘挂载", "使用WebDAV挂载网盘"),
                    vipBenefit("专属客服", "问题优先处理")});
  const std::int64_t now = std::time(nullptr);
  std::vector<json> list;
  // 51 orders bring up the recent-orders note. Order 1 has a name too long for a short line and
  // order 2 an unreadable image list, so both cases appear in the picture.
  for (int i = 0; i < 51; ++i) {
    list.push_back(coinOrder(
        i == 1 ? "云雀帆布袋（两件装，赠送同款钥匙扣与收纳袋，限量发售）" : "云雀定制键盘贴纸",
        i == 2 ? "not json" : R"(["https://cdn.invalid/p.png"])", 100 + i, now - i * 86400));
  }
  me_->setOrders(list, 51);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    const bool dark = mode == ui::ChatThemeMode::dark;
    const std::string suffix = dark ? "_dark" : "_light";
    uitest::usePalette(mode);
    const ui::Argb background = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
    for (std::int64_t status : {0, 1}) {
      setUser([&](standin::AccountUser& u) {
        u.vipStatus = status;
        u.isVip = status;
        u.vipEndTime = now + 200 * 86400;
      });
      auto* page = open();
      ASSERT_NE(page, nullptr);
      // The benefits come last in the loading sequence, so once all five are there the plans have
      // been answered too.
      ASSERT_TRUE(waitFor([&] { return page->benefits().size() == 5; }));
      snap((status ? "membership_member" : "membership_non_member") + suffix, background);
      close();
    }
    me::showMyExchangesDialog(*page_);
    auto* exchanges = topAs<me::MyExchangesPage>();
    ASSERT_NE(exchanges, nullptr);
    ASSERT_TRUE(waitFor([&] { return exchanges->cardCount() == 50; }));
    snap("my_exchanges" + suffix, background);
    // close() pops whatever dialogs are open, so it serves for the exchanges page as well.
    close();
  }
  // Puts back the light palette after the dark round, for the tests that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
