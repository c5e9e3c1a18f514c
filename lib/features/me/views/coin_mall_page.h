// CoinMallPage ("金币商城"): the balance (leading to the coin records), the ways into the
// coin records and the exchange orders, and the recommended products, 3 to a row. 600 by
// 500, a click outside closes it.
//
//   me::showCoinMall(widget, container);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "features/me/coin_product.h"

namespace Gtk {
class Button;
class Grid;
class Label;
}  // namespace Gtk

namespace core {
class Container;
}

namespace proto {
class User;
}

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace me {

class CoinUserWatch;
class ProductCard;

// Lays out the product tiles of a grid a few at a time, so that a long list does not hold
// the UI loop: one batch now, the rest in later idle turns. While the grid is on screen the
// next batch waits until the last one has been laid out, so that a frame measures only a few
// new tiles.
class ProductGrid : public Gtk::Box {
 public:
  ProductGrid(core::Container& container, int columns, int spacing, int tileWidth);
  ~ProductGrid() override;
  void setProducts(std::vector<CoinProduct> products);
  int cardCount() const { return static_cast<int>(cards_.size()); }
  const std::vector<ProductCard*>& cards() const { return cards_; }
  bool complete() const { return cardCount() == static_cast<int>(products_.size()); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_unmap() override;

 private:
  bool addBatch();
  void resumeBatches();

  core::Container& container_;
  int columns_;
  int tileWidth_;
  Gtk::Grid* grid_ = nullptr;
  std::vector<CoinProduct> products_;
  std::vector<ProductCard*> cards_;
  sigc::connection idle_;
  bool awaitingLayout_ = false;
};

class CoinMallPage : public Gtk::Box {
 public:
  explicit CoinMallPage(core::Container& container);
  ~CoinMallPage() override;

  // What the page shows, for tests.
  bool showsContent() const;
  std::string balanceText() const;
  const std::vector<CoinProduct>& products() const { return products_; }
  ProductGrid& grid() { return *grid_; }
  ui::TapArea& balanceArea() { return *balanceArea_; }
  Gtk::Button& recordsButton() { return *records_; }
  Gtk::Button& exchangesButton() { return *exchanges_; }

 private:
  core::Task<void> loadRecommendedProducts();
  void showUser(const proto::User* user);
  Gtk::Widget* buildHeader();

  core::Container& container_;
  std::vector<CoinProduct> products_;
  Gtk::Box* content_ = nullptr;
  Gtk::Label* balance_ = nullptr;
  ui::TapArea* balanceArea_ = nullptr;
  Gtk::Button* records_ = nullptr;
  Gtk::Button* exchanges_ = nullptr;
  ProductGrid* grid_ = nullptr;
  std::unique_ptr<CoinUserWatch> user_;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showCoinMall(Gtk::Widget& context, core::Container& container);

// The section title between two short rules ("推荐兑换").
Gtk::Widget* mallSectionTitle(const std::string& title);
// The answer's data.list when its code is 1; else the toast with msg and none.
std::optional<std::vector<CoinProduct>> recommendedProductsOf(const std::string& body);
// getRecommendedProducts decoded by recommendedProductsOf; none (logged) when the request
// fails.
core::Task<std::optional<std::vector<CoinProduct>>> fetchRecommendedProducts();

}  // namespace me
