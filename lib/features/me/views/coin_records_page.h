// The coin history: CoinRecordsPage with its three tabs ("金币增减" the coin changes,
// "文章打赏" and "评论打赏" the community's reward lists) as a dialog (mode 1: the title bar
// "金币记录", 600 by 500) or embedded in the community pane (mode 2: no title bar, filling
// its parent).
//
//   me::showCoinRecordsDialog(widget);                       // the coin pages: tab 0
//   auto* pane = Gtk::make_managed<me::CoinRecordsPage>(me::kCoinRecordsEmbedded, 1);
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "features/me/views/coin_title_bar.h"
#include "ui/lists/paged_list_view.h"

namespace ui {
class DialogRoute;
class TabBarView;
}  // namespace ui

namespace me {

inline constexpr int kCoinRecordsDialog = 1;
inline constexpr int kCoinRecordsEmbedded = 2;

// The coin changes, 20 a page, the next page when the footer is tapped.
class CoinChangeList : public ui::TapToLoadListState {
 public:
  CoinChangeList();

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* createRowWidget() override;
  void bindRowWidget(Gtk::Widget& row, const nlohmann::json& item, size_t index) override;
};

class CoinRecordsPage : public Gtk::Box {
 public:
  CoinRecordsPage(int mode, int initialTab);

  int mode() const { return mode_; }
  bool hasTitleBar() const { return titleBar_ != nullptr; }
  ui::TabBarView& tabs() { return *tabs_; }

 private:
  int mode_;
  Gtk::Widget* titleBar_ = nullptr;
  ui::TabBarView* tabs_ = nullptr;
};

// The dialog (mode 1) over the window of `context`; a click outside closes it.
std::shared_ptr<ui::DialogRoute> showCoinRecordsDialog(Gtk::Widget& context, int initialTab = 0);

}  // namespace me
