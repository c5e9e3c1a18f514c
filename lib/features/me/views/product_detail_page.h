// ProductDetailPage: one product of the coin mall, where it is exchanged: the pictures,
// the price that applies to the user, the stock, the member offer, "立即兑换" and the
// description. 600 by 500, a click outside closes it; a successful exchange closes it too.
//
//   me::showProductDetail(widget, container, productId);
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/async/task_scope.h"
#include "features/me/coin_product.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class ImageCarousel;
}  // namespace ui

namespace me {

class CoinUserWatch;

class ProductDetailPage : public Gtk::Box {
 public:
  // `route`: the page's own dialog, which a successful exchange closes.
  ProductDetailPage(core::Container& container, std::int64_t productId,
                    std::weak_ptr<ui::DialogRoute> route);
  ~ProductDetailPage() override;

  const std::optional<CoinProduct>& product() const { return product_; }
  // What the page shows, for tests (null before the product and the user's record).
  ui::ImageCarousel* carousel() const { return carousel_; }
  Gtk::Button* exchangeButton() const { return exchange_; }
  Gtk::Button* joinButton() const { return join_; }
  std::string shownPrice() const;
  bool ordering() const { return ordering_; }

  // "立即兑换": the stock and balance checks, then the confirmation.
  void exchangeProduct();
  // The order with the applicable price; on success the record is refreshed and the page
  // closes.
  core::Task<void> confirmExchange();

 private:
  core::Task<void> loadProductDetail();
  void render();
  void renderOffer();

  core::Container& container_;
  std::int64_t productId_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::optional<CoinProduct> product_;
  // Set from the confirmation until the order's answer: a second order cannot start.
  bool ordering_ = false;

  Gtk::Box* body_ = nullptr;
  Gtk::Box* offer_ = nullptr;
  ui::ImageCarousel* carousel_ = nullptr;
  Gtk::Button* exchange_ = nullptr;
  Gtk::Button* join_ = nullptr;
  Gtk::Label* price_ = nullptr;
  std::unique_ptr<CoinUserWatch> user_;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showProductDetail(Gtk::Widget& context,
                                                   core::Container& container,
                                                   std::int64_t productId);

}  // namespace me
