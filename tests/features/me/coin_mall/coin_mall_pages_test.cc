#include <gtest/gtest.h>
#include <gtkmm/grid.h>
#include <gtkmm/window.h>

#include "features/me/views/coin_records_page.h"
#include "features/me/views/membership_page.h"
#include "features/me/views/my_exchanges_page.h"
#include "tests/features/me/coin_mall/mall_env.h"
#include "ui/images/cached_image.h"

namespace {

using metest::product;
using nlohmann::json;
using standin::kOrderCreatePath;
using standin::kProductDetailPath;
using standin::kProductRecommendPath;

class CoinMallTest : public metest::MallEnv {};

TEST_F(CoinMallTest, TheMallShowsTheBalanceAndThreeProductsToARow) {
  // The balance has to be set before the mall opens, since opening it loads the record.
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 7.5; });
  auto* mall = openMall();
  ASSERT_NE(mall, nullptr);
  EXPECT_EQ(mall->balanceText(), "7.5");
  ASSERT_EQ(mall->grid().cardCount(), 4);
  EXPECT_EQ(service_->requestsTo(kProductRecommendPath)[0].body, R"({"size":100,"page":1})");
  const auto& cards = mall->grid().cards();
  // The places are read from the Gtk::Grid the cards sit in, where get_child_at takes the column
  // first: (2, 0) ends the first row and (0, 1) starts the second.
  auto* grid = dynamic_cast<Gtk::Grid*>(cards[0]->get_parent());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->get_child_at(2, 0), cards[2]);
  EXPECT_EQ(grid->get_child_at(0, 1), cards[3]) << "the fourth starts the second row";
  // Tiles keep their 0.66 ratio; the sold-out one says so; prices as sent.
  const int w = cards[0]->get_allocated_width();
  // The ratio is width over height, so a tile 100 wide is about 151.5 high. The tolerance covers
  // the rounding to whole pixels.
  EXPECT_NEAR(cards[0]->get_allocated_height(), w / me::kProductTileRatio, 1.5);
  EXPECT_FALSE(cards[0]->showsSoldOut());
  EXPECT_TRUE(cards[1]->showsSoldOut());
  EXPECT_NE(uitest::findLabel(*cards[1], "无货"), nullptr);
  EXPECT_NE(uitest::findLabel(*cards[0], "120"), nullptr);
  EXPECT_NE(uitest::findLabel(*cards[0], "100"), nullptr);
  ASSERT_NE(cards[2]->image(), nullptr);
  EXPECT_EQ(cards[2]->image()->options().url, "https://cdn.invalid/p3-0.png") << "the first URL";
  EXPECT_EQ(cards[3]->image(), nullptr) << "no pictures: an empty area";
  EXPECT_NE(uitest::findLabel(*mall, "推荐兑换"), nullptr);

  // The balance and "金币记录" open the coin changes, "我的兑换" the orders, over the mall.
  mall->balanceArea().activate();
  auto* records = topAs<me::CoinRecordsPage>();
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->mode(), me::kCoinRecordsDialog);
  EXPECT_EQ(ui::openDialogs(*page_).size(), 2u);
  // Each page is popped before the next button is pressed, so that the page found on top is the
  // one this button opened.
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();
  mall->recordsButton().clicked();
  EXPECT_NE(topAs<me::CoinRecordsPage>(), nullptr);
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();
  mall->exchangesButton().clicked();
  EXPECT_NE(topAs<me::MyExchangesPage>(), nullptr);
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();

  // A card opens its product over the mall.
  cards[2]->activate();
  auto* detail = topAs<me::ProductDetailPage>();
  ASSERT_NE(detail, nullptr);
  // The page is on the stack before its product has been answered, so the request is read only
  // after the wait.
  ASSERT_TRUE(waitFor([&] { return detail->product().has_value(); }));
  EXPECT_EQ(service_->requestsTo(kProductDetailPath).back().body, R"({"id":3})");
}

TEST_F(CoinMallTest, ALongGridFillsShownHiddenOrHiddenWhileItFills) {
  std::vector<me::CoinProduct> many;
  for (int id = 1; id <= 20; ++id) many.push_back(product(id, 10, 9, 1, 0));
  enum Mode { shown, hidden, hiddenMidway };
  // The grid adds its cards over several turns of the main loop. The modes check that this ends
  // whether the window is shown, was never shown or is hidden on the way, so the filling must not
  // depend on the widget being drawn.
  for (Mode mode : {shown, hidden, hiddenMidway}) {
    Gtk::Window window;
    auto* grid = Gtk::make_managed<me::ProductGrid>(*container_, 3, 10, 80);
    window.add(*grid);
    if (mode != hidden) window.show_all();
    grid->setProducts(many);
    // Read before the loop runs again, so at least one batch is still to come; otherwise hiding
    // the window below would test nothing.
    ASSERT_LT(grid->cardCount(), 20) << "a batch at a time";
    if (mode == hiddenMidway) window.hide();
    ASSERT_TRUE(waitFor([&] { return grid->complete(); })) << "mode " << mode;
    ASSERT_EQ(grid->cardCount(), 20);
    // The last card holds the last product, so the batches neither skip nor reorder any.
    EXPECT_EQ(me::productId(grid->cards()[19]->product()), 20);
  }
}

TEST_F(CoinMallTest, AnEmptyOrRefusedListShowsTheTitleAndNoCards) {
  me_->setProducts({});
  auto* mall = openMall();
  ASSERT_NE(mall, nullptr);
  EXPECT_EQ(mall->grid().cardCount(), 0);
  EXPECT_NE(uitest::findLabel(*mall, "推荐兑换"), nullptr);
  // The first mall is closed so that the second one loads its list again and meets the refusal.
  closeAll();
  me_->refuse(kProductRecommendPath, 0, "商城维护中");
  mall = openMall();
  ASSERT_TRUE(waitFor([&] { return toasted("商城维护中"); }));
  EXPECT_EQ(mall->grid().cardCount(), 0);
}

TEST_F(CoinMallTest, TheMemberPriceIsOnlyAMembersAndIsWhatTheOrderSends) {
  struct Case {
    std::int64_t isVip;
    const char* price;
    bool offer;
    std::int64_t charged;
  };
  // Only the value 1 makes a member. Both 0 and 2 pay the full 120 and are offered the membership,
  // so a test for any value but zero would charge the third case wrongly.
  for (const Case& c : {Case{1, "100", false, 100}, Case{0, "120", true, 120},
                        Case{2, "120", true, 120}}) {
    SCOPED_TRACE(c.isVip);
    setUser([&](standin::AccountUser& u) {
      u.isVip = c.isVip;
      // Enough for either price, so that the balance never decides the outcome.
      u.goldCoinAmount = 500;
    });
    container_ = std::make_unique<core::Container>();  // the record loads afresh
    auto* detail = openDetail(1);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->shownPrice(), c.price);
    EXPECT_EQ(detail->joinButton() != nullptr, c.offer);
    EXPECT_EQ(uitest::findButton(*detail, "开通会员") != nullptr, c.offer);
    detail->exchangeProduct();
    confirm();
    ASSERT_TRUE(waitFor([&] { return toasted("兑换成功"); }));
    const auto bodies = me_->orderBodies();
    ASSERT_FALSE(bodies.empty());
    // The order carries the price the page showed, as a plain number: {"productId":1,"price":100}
    // for the member and 120 for the others.
    EXPECT_EQ(bodies.back().dump(),
              R"({"productId":1,"price":)" + std::to_string(c.charged) + "}");
    closeAll();
  }
}

TEST_F(CoinMallTest, TheOfferOpensTheMembershipOverTheProduct) {
  auto* detail = openDetail(1);
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(detail->joinButton(), nullptr);
  detail->joinButton()->clicked();
  EXPECT_NE(topAs<me::MembershipPage>(), nullptr);
  // Two dialogs: the product page stays beneath the membership page.
  EXPECT_EQ(ui::openDialogs(*page_).size(), 2u);
}

TEST_F(CoinMallTest, ABalanceEqualToThePriceConfirmsOneCoinShortDoesNot) {
  // The product costs a non-member 120, so the two balances stand on either side of the limit: 120
  // is enough and 119 is not.
  for (double balance : {120.0, 119.0}) {
    SCOPED_TRACE(balance);
    setUser([&](standin::AccountUser& u) { u.goldCoinAmount = balance; });
    // A new container drops the record cached in the round before, which still holds the other
    // balance.
    container_ = std::make_unique<core::Container>();
    auto* detail = openDetail(1);
    ASSERT_NE(detail, nullptr);
    detail->exchangeButton()->clicked();
    uitest::settle();
    if (balance == 120) {
      ASSERT_NE(confirmation(), nullptr);
      EXPECT_NE(uitest::findLabel(*confirmation(), "是否兑换商品1？"), nullptr);
      EXPECT_FALSE(toasted("金币不足"));
      // "关 闭" closes the question and orders nothing.
      auto* close = dynamic_cast<Gtk::Button*>(uitest::findButton(*confirmation(), "关 闭"));
      ASSERT_NE(close, nullptr);
      close->clicked();
      uitest::settle();
      EXPECT_EQ(confirmation(), nullptr);
    } else {
      EXPECT_EQ(confirmation(), nullptr);
      EXPECT_TRUE(toasted("金币不足"));
    }
    closeAll();
  }
  // Lets pending work run first, so that an order sent late would be counted too.
  testsupport::drainLoop();
  EXPECT_EQ(requests(kOrderCreatePath), 0u);
}

TEST_F(CoinMallTest, OutOfStockToastsWithoutARequestOnAGreyButton) {
  // With 1000 coins the balance is no obstacle, which leaves the stock as the only reason for the
  // refusal.
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 1000; });
  auto* detail = openDetail(2);
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->exchangeButton()->get_style_context()->has_class("sold-out"));
  EXPECT_TRUE(detail->exchangeButton()->get_sensitive()) << "it can still be clicked";
  EXPECT_NE(uitest::findLabel(*detail, "库存：0"), nullptr);
  detail->exchangeButton()->clicked();
  uitest::settle();
  EXPECT_TRUE(toasted("暂无库存"));
  EXPECT_EQ(confirmation(), nullptr);
  closeAll();
  // The same page for a product in stock, to show that the grey style comes from the stock and not
  // from the page itself.
  auto* inStock = openDetail(1);
  ASSERT_NE(inStock, nullptr);
  EXPECT_FALSE(inStock->exchangeButton()->get_style_context()->has_class("sold-out"));
  testsupport::drainLoop();
  EXPECT_EQ(requests(kOrderCreatePath), 0u);
}

TEST_F(CoinMallTest, ASuccessfulExchangeRefreshesTheRecordAndClosesOnlyTheProduct) {
  // Exactly one exchange is paid from this: 200 - 120 leaves the 80.0 expected on both pages
  // below.
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 200; });
  auto* coins = openCoins();
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->balanceText(), "200.0");
  coins->mallButton().clicked();
  auto* mall = topAs<me::CoinMallPage>();
  ASSERT_NE(mall, nullptr);
  // The cards come in batches, so the first is used only once the grid has finished with all four.
  ASSERT_TRUE(waitFor([&] { return mall->showsContent() && mall->grid().complete() &&
                                   mall->grid().cardCount() == 4; }));
  EXPECT_EQ(mall->balanceText(), "200.0");
  mall->grid().cards()[0]->activate();
  auto* detail = topAs<me::ProductDetailPage>();
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitFor([&] { return detail->exchangeButton() != nullptr; }));
  // Counted after all three pages have loaded, so what is added later comes from the order alone.
  const std::size_t userLoads = requests("v1/user/info");

  detail->exchangeProduct();
  confirm();
  // Awaits both signs together, because the toast and the refreshed balance need not come in the
  // same turn of the loop.
  ASSERT_TRUE(waitFor([&] { return toasted("兑换成功") && mall->balanceText() == "80.0"; }));
  EXPECT_EQ(requests(kOrderCreatePath), 1u);
  EXPECT_EQ(requests("v1/user/info"), userLoads + 1) << "the record is fetched, not computed";
  // The coin page lies beneath the mall and was not reopened; it follows the same record.
  EXPECT_EQ(coins->balanceText(), "80.0");
  EXPECT_EQ(topAs<me::ProductDetailPage>(), nullptr);
  EXPECT_EQ(topAs<me::CoinMallPage>(), mall) << "the mall stays open";
  // The coin page and the mall are left; a third would mean that the product page or the question
  // was still open.
  EXPECT_EQ(ui::openDialogs(*page_).size(), 2u);
  // The stock shown stays as loaded.
  EXPECT_FALSE(mall->grid().cards()[0]->showsSoldOut());
  // The order is in the exchanges.
  mall->exchangesButton().clicked();
  auto* exchanges = topAs<me::MyExchangesPage>();
  ASSERT_NE(exchanges, nullptr);
  ASSERT_TRUE(waitFor([&] { return exchanges->cardCount() == 1; }));
  EXPECT_NE(uitest::findLabel(*exchanges, "商品1"), nullptr);
}

TEST_F(CoinMallTest, ARefusedOrderShowsItsMessageAndRefreshesNothing) {
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 500; });
  auto* detail = openDetail(1);
  ASSERT_NE(detail, nullptr);
  // The price changed on the service after the page loaded it.
  me_->setProducts({product(1, 150, 130, 5)});
  const std::size_t userLoads = requests("v1/user/info");
  detail->exchangeProduct();
  confirm();
  ASSERT_TRUE(waitFor([&] { return toasted(standin::kPriceChangedMsg); }));
  EXPECT_FALSE(toasted("兑换成功"));
  // Nothing was paid, so the record is not fetched again.
  EXPECT_EQ(requests("v1/user/info"), userLoads);
  EXPECT_EQ(topAs<me::ProductDetailPage>(), detail) << "the page stays open";
  // A failure without an answer changes nothing either.
  overlay_->closeAll();
  me_->fail(kOrderCreatePath);
  detail->exchangeProduct();
  confirm();
  // The second request is the failed one, the first being the refusal. Waiting for ordering() to
  // fall also shows that a failure frees the page for another try.
  ASSERT_TRUE(waitFor([&] { return requests(kOrderCreatePath) == 2 && !detail->ordering(); }));
  EXPECT_TRUE(overlay_->toastTexts().empty());
  EXPECT_EQ(topAs<me::ProductDetailPage>(), detail);
}

TEST_F(CoinMallTest, ASecondExchangeWhileTheOrderRunsSendsNothing) {
  setUser([](standin::AccountUser& u) { u.goldCoinAmount = 500; });
  auto* detail = openDetail(1);
  ASSERT_NE(detail, nullptr);
  // The delay keeps the order running long enough for a click to fall within it.
  me_->setDelay(kOrderCreatePath, std::chrono::milliseconds(400));
  detail->exchangeProduct();
  confirm();
  // Waits until the service has the request, so that the click below surely meets a running order.
  ASSERT_TRUE(waitFor([&] { return requests(kOrderCreatePath) == 1; }));
  EXPECT_TRUE(detail->ordering());
  // Clicks while the order runs: no second question, no second order.
  detail->exchangeButton()->clicked();
  uitest::settle();
  EXPECT_EQ(confirmation(), nullptr);
  ASSERT_TRUE(waitFor([&] { return toasted("兑换成功"); }));
  // A second order could still be on its way when the toast appears, so the loop is drained before
  // counting.
  testsupport::drainLoop();
  EXPECT_EQ(requests(kOrderCreatePath), 1u);
  EXPECT_EQ(me_->orderBodies().size(), 1u);
}

TEST_F(CoinMallTest, TheDetailShowsEveryPictureAndTheDescription) {
  struct Case {
    std::int64_t id;
    int pictures;
  };
  // The last argument of product is the number of pictures. Product 5 has plain text where the
  // picture addresses belong, so it counts none, like product 4 with an empty list.
  me_->setProducts({product(1, 1, 1, 1, 1), product(3, 1, 1, 1, 3), product(4, 1, 1, 1, 0),
                    standin::coinProduct(5, "坏图", "图片待上传", 1, 1, 1, "")});
  for (const Case& c : {Case{4, 0}, Case{1, 1}, Case{3, 3}, Case{5, 0}}) {
    SCOPED_TRACE(c.id);
    auto* detail = openDetail(c.id);
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(detail->carousel(), nullptr);
    EXPECT_EQ(detail->carousel()->count(), c.pictures);
    // Arrows and dots need something to move to: a single picture has neither, and neither does an
    // empty carousel, which is still there.
    EXPECT_EQ(detail->carousel()->showsArrows(), c.pictures >= 2);
    EXPECT_EQ(detail->carousel()->showsDots(), c.pictures >= 2);
    EXPECT_NE(uitest::findLabel(*detail, "详细信息"), nullptr);
    EXPECT_NE(uitest::findLabel(*detail, "商品详情"), nullptr);
    closeAll();
  }
}

TEST_F(CoinMallTest, ARefusedDetailKeepsOnlyTheTitleBar) {
  me::showProductDetail(*page_, *container_, 99);  // unknown: refused with its msg
  auto* detail = topAs<me::ProductDetailPage>();
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitFor([&] { return toasted(standin::kNoProductMsg); }));
  EXPECT_FALSE(detail->product().has_value());
  // The carousel and the description are built from the product, so without one they do not exist
  // at all, unlike the empty carousel of a product without pictures.
  EXPECT_EQ(detail->carousel(), nullptr);
  EXPECT_EQ(uitest::findLabel(*detail, "详细信息"), nullptr);
}

TEST_F(CoinMallTest, Snapshots) {
  me_->setProducts({servedProduct(1, 120, 100, 5, 1), servedProduct(2, 300, 260, 0, 1),
                    servedProduct(3, 80, 80, 9, 3), servedProduct(4, 50, 40, 2, 1),
                    servedProduct(5, 999, 888, 1, 1)});
  using Phase = ui::CachedNetworkImage::Phase;
  // A card without an image gives null, which counts as not shown, so the waits below hold only
  // once every picture is drawn.
  auto shown = [](ui::CachedNetworkImage* image) { return image && image->phase() == Phase::shown; };
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    const bool dark = mode == ui::ChatThemeMode::dark;
    const std::string suffix = dark ? "_dark" : "_light";
    uitest::usePalette(mode);
    const ui::Argb background = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
    // The mall is pictured once for each theme, the product page once for a member and once for
    // others: three pictures in each theme, six in all.
    for (std::int64_t isVip : {0, 1}) {
      setUser([&](standin::AccountUser& u) {
        u.goldCoinAmount = 1280;
        u.isVip = isVip;
      });
      container_ = std::make_unique<core::Container>();
      if (isVip == 0) {
        auto* mall = openMall();
        ASSERT_NE(mall, nullptr);
        ASSERT_TRUE(waitFor([&] {
          for (auto* card : mall->grid().cards()) {
            if (!shown(card->image())) return false;
          }
          return true;
        }));
        testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(600));  // fades
        snap("coin_mall" + suffix, background);
        closeAll();
      }
      auto* detail = openDetail(3);
      ASSERT_NE(detail, nullptr);
      ASSERT_TRUE(waitFor([&] { return shown(detail->carousel()->pageImage(0)); }));
      // The wait always runs its full time, since its condition is never true; the picture would
      // otherwise be caught while fading in.
      testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(600));
      snap(std::string("product_detail_") + (isVip ? "member" : "non_member") + suffix, background);
      closeAll();
    }
  }
  // The palette is shared by the whole process, so the light one is put back for the tests that
  // follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
