// TabBarView: a row of text tabs over the views they switch, the selected one marked by a
// line as wide as its label; the views also change by a horizontal swipe over them.
//
//   std::vector<ui::TabBarView::Tab> tabs = {
//       {"金币增减", [] { return Gtk::make_managed<CoinList>(); }},
//       {"文章打赏", [] { return Gtk::make_managed<PostRewards>(); }}};
//   auto* view = Gtk::make_managed<ui::TabBarView>(std::move(tabs), /*initialIndex=*/1);
//
// A view is built the first time its tab is selected and kept after that. The selected
// label and the indicator share the accent colour; the others are grey. Sizes: the bar 45
// high, each label (size 14) in a box 70 wide, the indicator 1.5 thick. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/stack.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class GestureSwipe;
}

namespace ui {

class TabBarView : public Gtk::Box {
 public:
  struct Tab {
    std::string label;
    std::function<Gtk::Widget*()> build;  // a managed widget
  };

  // An index outside the tabs starts on the first.
  TabBarView(std::vector<Tab> tabs, int initialIndex = 0);
  ~TabBarView() override;

  int selectedIndex() const { return selected_; }
  int tabCount() const { return static_cast<int>(tabs_.size()); }
  // Selects tab `index` (outside the tabs: nothing).
  void select(int index);
  // What a swipe does: velocity in pixels per second, left (negative x) to the next tab.
  void swiped(double velocityX, double velocityY);
  // The tab's view; null while it has not been built.
  Gtk::Widget* view(int index) const;
  Gtk::Button& tabButton(int index) { return *buttons_.at(index); }
  // The indicator's rectangle in the bar's coordinates, for tests: x, width.
  std::pair<double, double> indicatorSpan();

 private:
  class Bar;

  std::vector<Tab> tabs_;
  std::vector<Gtk::Button*> buttons_;
  std::vector<Gtk::Widget*> views_;
  Bar* bar_ = nullptr;
  Gtk::Stack stack_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  int selected_ = -1;
};

}  // namespace ui
