// The paging hooks of a community list shown on a ui::LazyList in a scrolled window: the
// end-of-list test that asks for the next page, pull to refresh and the statuses of the
// header and footer (ui::RefreshController), and the animated return to the top.
//
// The list is at its end when its offset is within one pixel of its maximum extent. A list
// whose rows do not fill its view is at its end too, and is tested again after every
// layout, so while more pages exist it asks for the next one without being scrolled.
// The owner's loadMore decides (through its ListPager) whether a request goes out; after a
// failed page (footer status failed) only the user's scroll away from the end and back asks
// again.
// Main loop only; the hooks end with the object.
#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <memory>

#include "core/async/clock.h"
#include "ui/common/animation.h"
#include "ui/lists/refresh_status.h"

namespace Gtk {
class ScrolledWindow;
}

namespace ui {
class LazyList;
}

namespace community {

// The end test: `offset` within one pixel of `maxExtent`.
bool isAtListEnd(double offset, double maxExtent);

class LazyListPaging {
 public:
  struct Hooks {
    std::function<void()> loadMore;
    // Pull to refresh; completes as soon as the reload has started.
    std::function<void()> reload;
  };

  LazyListPaging(Gtk::ScrolledWindow& scroller, ui::LazyList& list, Hooks hooks);
  ~LazyListPaging();
  LazyListPaging(const LazyListPaging&) = delete;
  LazyListPaging& operator=(const LazyListPaging&) = delete;

  ui::RefreshController& controller() { return controller_; }
  bool atEnd() const;
  // Tests the end again once the loop is idle (after the layout a change causes).
  void checkEndSoon();
  // The pull to refresh.
  void pullToRefresh();
  // Scrolls to offset 0 over `duration`, decelerating; not awaited.
  void scrollToTop(std::chrono::milliseconds duration);
  bool scrollingToTop() const { return scrollTimer_.pending(); }

 private:
  void onEndTest(bool scrolled);
  void scrollStep();

  Gtk::ScrolledWindow& scroller_;
  ui::LazyList& list_;
  Hooks hooks_;
  ui::RefreshController controller_;
  sigc::connection valueChanged_;
  sigc::connection allocated_;
  sigc::connection overshot_;
  sigc::connection idle_;
  ui::Tween scrollTween_{std::chrono::milliseconds(100), ui::kEaseOut};
  double scrollFrom_ = 0.0;
  bool retryArmed_ = false;  // the user left the end since the last page was asked
  core::TimerHandle scrollTimer_;
};

}  // namespace community
