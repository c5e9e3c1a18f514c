// MyCoinsPage: the user's coins: the balance (leading to the coin records and the coin
// mall), the four coin tasks (the daily raffle, the first nickname and avatar changes, the
// invitation centre) and the recommended products, 2 to a row. 600 by 500, a click
// outside closes it; a won raffle closes it and opens the raffle's chat.
//
//   me::showMyCoins(widget, container);
#pragma once

#include <gtkmm/box.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/me/coin_product.h"
#include "features/me/coin_tasks.h"

namespace Gtk {
class Button;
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
class ProductGrid;

// One task row: the title with its tag chips, the subtitle below, and on the right a pill
// with the open label on red or the done label on grey. A click on the pill runs `onTap`
// while the row is open; a done row ignores clicks.
class CoinTaskRow : public Gtk::Box {
 public:
  CoinTaskRow(const std::string& title, const std::string& subtitle,
              const std::vector<std::string>& tags, std::string openLabel, std::string doneLabel,
              bool open, std::function<void()> onTap);
  // Changes the pill in place (the row may be the one being clicked).
  void setOpen(bool open);
  bool open() const { return open_; }
  Gtk::Button& pill() { return *pill_; }

 private:
  std::string openLabel_;
  std::string doneLabel_;
  bool open_ = false;
  std::function<void()> onTap_;
  Gtk::Button* pill_ = nullptr;
};

CoinTaskRow* buildCoinTaskRow(const std::string& title, const std::string& subtitle,
                              const std::vector<std::string>& tags, const std::string& openLabel,
                              const std::string& doneLabel, bool open, std::function<void()> onTap);

inline constexpr int kCoinTaskRows = 4;

class MyCoinsPage : public Gtk::Box {
 public:
  // `route`: the page's own dialog, which a won raffle closes.
  MyCoinsPage(core::Container& container, std::weak_ptr<ui::DialogRoute> route);
  ~MyCoinsPage() override;

  // What the page shows, for tests.
  bool showsContent() const;
  std::string balanceText() const;
  ui::TapArea& balanceArea() { return *balanceArea_; }
  Gtk::Button& mallButton() { return *mall_; }
  const CoinTaskCounts& taskCounts() const { return counts_; }
  // Row `index` (0..3): its pill, whether it is open, whether its action runs.
  Gtk::Button* taskButton(int index) const { return &rows_[index]->pill(); }
  bool taskOpen(int index) const;
  bool taskRunning(int index) const { return running_[index]; }
  bool showsRecommendations() const;
  ProductGrid& grid() { return *grid_; }

 private:
  core::Task<void> loadCoinShopRecommendations();
  core::Task<void> raffle();
  void showUser(const proto::User* user);
  void showTasks(const std::optional<nlohmann::json>& info);
  void runTask(int index, std::function<core::Task<void>()> action);
  // Closes this page's dialog and whatever lies over it, while it is open.
  bool closeSelf();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  CoinTaskCounts counts_;
  std::array<bool, kCoinTaskRows> running_{};
  std::array<CoinTaskRow*, kCoinTaskRows> rows_{};
  std::vector<CoinProduct> products_;

  Gtk::Box* content_ = nullptr;
  Gtk::Label* balance_ = nullptr;
  ui::TapArea* balanceArea_ = nullptr;
  Gtk::Button* mall_ = nullptr;
  Gtk::Box* taskCard_ = nullptr;
  Gtk::Box* recommended_ = nullptr;
  ProductGrid* grid_ = nullptr;
  core::Subscription tasksSubscription_;
  std::unique_ptr<CoinUserWatch> user_;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showMyCoins(Gtk::Widget& context, core::Container& container);

}  // namespace me
