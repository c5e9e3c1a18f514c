// MyExchangesPage: the products the user exchanged in the coin mall, the latest 50, as a
// 600 by 500 dialog with the title bar "我的兑换".
//
//   me::showMyExchangesDialog(widget);
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "core/async/task_scope.h"
#include "features/me/coin_records.h"

namespace Gtk {
class Label;
}

namespace ui {
class DialogRoute;
}

namespace me {

class MyExchangesPage : public Gtk::Box {
 public:
  MyExchangesPage();
  ~MyExchangesPage() override;

  const CoinOrders& state() const { return state_; }
  // Order cards on screen, for tests.
  int cardCount() const { return cards_; }
  bool showsRecentNote() const { return note_ != nullptr; }
  bool showsEmptyText() const { return empty_ != nullptr; }

 private:
  core::Task<void> loadCoinOrders();
  void render();

  CoinOrders state_;
  Gtk::Box* body_ = nullptr;
  int cards_ = 0;
  Gtk::Label* note_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showMyExchangesDialog(Gtk::Widget& context);

}  // namespace me
