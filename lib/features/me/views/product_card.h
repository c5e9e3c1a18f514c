// ProductCard: a product tile of the coin mall and of MyCoinsPage: the first picture (with
// "无货" over its corner when none is left), the name, the price and the member price. A
// click opens ProductDetailPage for the product over the current page.
#pragma once

#include <string>

#include "features/me/coin_product.h"
#include "ui/common/tap_area.h"

namespace core {
class Container;
}

namespace ui {
class CachedNetworkImage;
}

namespace me {

// Tiles are 0.66 times as wide as they are high.
inline constexpr double kProductTileRatio = 0.66;

class ProductCard : public ui::TapArea {
 public:
  ProductCard(core::Container& container, CoinProduct product, int width);

  const CoinProduct& product() const { return product_; }
  bool showsSoldOut() const { return soldOut_ != nullptr; }
  // Null when the product has no picture.
  ui::CachedNetworkImage* image() const { return image_; }

 private:
  core::Container& container_;
  CoinProduct product_;
  Gtk::Widget* soldOut_ = nullptr;
  ui::CachedNetworkImage* image_ = nullptr;
};

}  // namespace me
