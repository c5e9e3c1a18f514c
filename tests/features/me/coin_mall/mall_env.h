// The coin env with the coin mall's products in the stand-in and helpers to reach the
// mall's pages.
#pragma once

#include <cairo.h>
#include <gtkmm/button.h>

#include "features/me/views/coin_mall_page.h"
#include "features/me/views/my_coins_page.h"
#include "features/me/views/product_card.h"
#include "features/me/views/product_detail_page.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "tests/support/cairo_png.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/images/image_carousel.h"

namespace metest {

// The picture URLs use the reserved .invalid domain, so they never resolve and no test depends on
// a network. With id 3 and three images the names run from p3-0.png to p3-2.png; with images 0 the
// list is empty.
inline nlohmann::json product(std::int64_t id, int price, int priceVip, int stock,
                              int images = 1) {
  std::vector<std::string> urls;
  for (int i = 0; i < images; ++i) {
    urls.push_back("https://cdn.invalid/p" + std::to_string(id) + "-" + std::to_string(i) + ".png");
  }
  return standin::coinProduct(id, "商品" + std::to_string(id), standin::imageUrlsText(urls), price,
                              priceVip, stock, "说明 [规则](https://example.com/rules)");
}

class MallEnv : public CoinEnv {
 protected:
  void SetUp() override {
    CoinEnv::SetUp();
    // A skip in the base SetUp leaves only that function, so it has to be checked again before me_
    // is used.
    if (IsSkipped()) return;
    // The set covers the cases the tests need: product 2 is sold out, product 3 has three pictures
    // and one price for everybody, and product 4 has no picture.
    me_->setProducts({product(1, 120, 100, 5), product(2, 300, 260, 0), product(3, 80, 80, 9, 3),
                      product(4, 50, 40, 2, 0)});
  }

  // A product whose `images` pictures the stand-in serves (for the snapshots).
  nlohmann::json servedProduct(std::int64_t id, int price, int priceVip, int stock, int images) {
    std::vector<std::string> urls;
    for (int k = 0; k < images; ++k) {
      const std::string path = "cdn/mall/" + std::to_string(id) + "-" + std::to_string(k) + ".png";
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
      cairo_t* cr = cairo_create(surface);
      // The colour depends on product and picture so that they can be told apart: product 3's
      // second picture gets 0.65 red and 0.75 blue.
      cairo_set_source_rgb(cr, 0.35 + 0.1 * (id % 5), 0.55, 0.85 - 0.1 * k);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_arc(cr, 150, 150, 60 + 10 * k, 0, 6.283);
      cairo_fill(cr);
      cairo_destroy(cr);
      // The PNG must be made before the surface is destroyed.
      const std::string png = standin::pngOfSurface(surface);
      cairo_surface_destroy(surface);
      // The bytes are captured by value because the handler answers long after this loop pass has
      // ended.
      service_->on("GET", path, [png](const standin::RecordedRequest&) {
        return standin::Reply{.contentType = "image/png", .body = png};
      });
      urls.push_back(service_->baseUrl() + path);
    }
    return standin::coinProduct(id, "云雀周边" + std::to_string(id), standin::imageUrlsText(urls),
                                price, priceVip, stock,
                                "## 商品介绍\n\n**官方周边**，用金币即可兑换。\n\n- 七天内发货\n"
                                "- 会员专享价\n\n查看 [兑换规则](https://example.com/rules)");
  }

  int count(const std::string& text) const {
    int n = 0;
    // Only a toast with exactly this text counts.
    for (const auto& t : overlay_->toastTexts()) n += t == text;
    return n;
  }

  // Returns null if no mall page is on top. The result of the wait is dropped, so a page that
  // never finished loading is still returned and the caller's own checks have to notice.
  me::CoinMallPage* openMall() {
    me::showCoinMall(*page_, *container_);
    auto* mall = topAs<me::CoinMallPage>();
    if (mall) waitFor([&] { return mall->showsContent() && mall->grid().complete() &&
                                   requests(standin::kProductRecommendPath) > 0; });
    return mall;
  }
  me::ProductDetailPage* openDetail(std::int64_t id) {
    me::showProductDetail(*page_, *container_, id);
    auto* detail = topAs<me::ProductDetailPage>();
    // The exchange button is null at first, so its presence marks the detail as ready for use.
    if (detail) waitFor([&] { return detail->exchangeButton() != nullptr; });
    return detail;
  }
  me::MyCoinsPage* openCoins() {
    me::showMyCoins(*page_, *container_);
    auto* coins = topAs<me::MyCoinsPage>();
    // Waits for the page's own content only; a test that needs the product cards must also wait
    // for the grid.
    if (coins) waitFor([&] { return coins->showsContent(); });
    return coins;
  }
  // The open confirmation, or null.
  ui::SimpleConfirmDialog* confirmation() { return topAs<ui::SimpleConfirmDialog>(); }
  // A failed ASSERT leaves only this helper, so the calling test carries on with the failure
  // recorded.
  void confirm() {
    auto* dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*dialog, "确 认"));
    ASSERT_NE(button, nullptr);
    button->clicked();
    uitest::settle();
  }
  // Toasts go last, so that one raised while the loop drains is cleared too.
  void closeAll() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    testsupport::drainLoop();
    overlay_->closeAll();
  }
};

}  // namespace metest
