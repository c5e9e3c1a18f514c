#include "features/community/lazy_list_paging.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr double kListEndSlack = 1.0;
constexpr auto kScrollFrame = std::chrono::milliseconds(16);

}  // namespace

bool isAtListEnd(double offset, double maxExtent) { return offset >= maxExtent - kListEndSlack; }

LazyListPaging::LazyListPaging(Gtk::ScrolledWindow& scroller, ui::LazyList& list, Hooks hooks)
    : scroller_(scroller), list_(list), hooks_(std::move(hooks)) {
  valueChanged_ =
      scroller_.get_vadjustment()->signal_value_changed().connect([this] { onEndTest(true); });
  // Rows added, removed or measured: a list that still does not fill its view is at its end.
  allocated_ =
      list_.signal_size_allocate().connect([this](Gtk::Allocation&) { checkEndSoon(); }, true);
  overshot_ = scroller_.signal_edge_overshot().connect([this](Gtk::PositionType pos) {
    if (pos == Gtk::POS_TOP) pullToRefresh();
  });
}

LazyListPaging::~LazyListPaging() {
  valueChanged_.disconnect();
  allocated_.disconnect();
  overshot_.disconnect();
  idle_.disconnect();
}

bool LazyListPaging::atEnd() const { return isAtListEnd(list_.offset(), list_.maxExtent()); }

void LazyListPaging::checkEndSoon() {
  if (idle_.connected()) return;
  idle_ = Glib::signal_idle().connect([this] {
    onEndTest(false);
    return false;
  });
}

void LazyListPaging::onEndTest(bool scrolled) {
  // The way back to the top passes no end.
  if (scrollingToTop()) return;
  // After a failed page only the user's way back to the end asks again: leaving the end
  // arms the retry and reaching it again fires it. A layout, or the offset clamped while
  // the list stays at its end, would otherwise retry (and toast) again and again.
  // The list's own offset may lag its scroll bar by a layout: either away from its end
  // counts as having left it.
  auto adj = scroller_.get_vadjustment();
  const bool barAtEnd =
      isAtListEnd(adj->get_value(), adj->get_upper() - adj->get_page_size());
  if (!barAtEnd) retryArmed_ = true;
  if (!atEnd()) {
    retryArmed_ = true;
    return;
  }
  if (controller_.footer() == ui::FooterStatus::failed && (!scrolled || !retryArmed_)) return;
  if (!hooks_.loadMore) return;
  retryArmed_ = false;
  hooks_.loadMore();
}

void LazyListPaging::pullToRefresh() {
  const ui::HeaderStatus header = controller_.header();
  if (header != ui::HeaderStatus::idle && header != ui::HeaderStatus::completed) return;
  controller_.setHeader(ui::HeaderStatus::refreshing);
  if (hooks_.reload) hooks_.reload();
  controller_.setHeader(ui::HeaderStatus::completed);
}

void LazyListPaging::scrollToTop(std::chrono::milliseconds duration) {
  scrollTween_ = ui::Tween(duration, ui::kEaseOut);
  scrollFrom_ = list_.offset();
  scrollTween_.start();
  scrollTimer_ = core::clock().schedule(kScrollFrame, [this] { scrollStep(); });
}

void LazyListPaging::scrollStep() {
  const bool more = scrollTween_.running();
  list_.scrollToOffset(more ? scrollFrom_ * (1.0 - scrollTween_.value()) : 0.0);
  if (more) {
    scrollTimer_ = core::clock().schedule(kScrollFrame, [this] { scrollStep(); });
  } else {
    // Rows that came during the way up may leave the view unfilled.
    checkEndSoon();
  }
}

}  // namespace community
