#include "ui/lists/lazy_list.h"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/async/manual_clock.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/lists/collapsible_section.h"
#include "ui/lists/lazy_list_heights.h"

namespace {

using Direction = ui::LazyList::Direction;

constexpr int kViewport = 400;
constexpr int kRowHeight = 50;
constexpr int kSectionKind = 1;
constexpr int kSectionBody = 120;

struct Item {
  std::string key;
  int height = kRowHeight;
  bool section = false;
};

// Items shown as labels of the item's height; counts the rows it had to create.
class Rows : public ui::LazyListModel {
 public:
  std::vector<Item> items;
  int created = 0;
  std::vector<ui::CollapsibleSection*> sections;
  std::function<void(Gtk::Widget&)> onCreated;

  int rowCount() const override { return static_cast<int>(items.size()); }
  int rowKind(int index) const override { return items[index].section ? kSectionKind : 0; }
  Gtk::Widget* createRow(int kind) override {
    ++created;
    auto* label = new Gtk::Label;
    if (onCreated) onCreated(*label);
    if (kind != kSectionKind) return label;
    // A title line with a collapsible section under it.
    auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
    auto* body = Gtk::make_managed<Gtk::DrawingArea>();
    body->set_size_request(-1, kSectionBody);
    auto* section = Gtk::make_managed<ui::CollapsibleSection>(new Gtk::Label("更多"), body);
    sections.push_back(section);
    box->pack_start(*Gtk::manage(label), Gtk::PACK_SHRINK);
    box->pack_start(*section, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    Gtk::Label* label = dynamic_cast<Gtk::Label*>(&row);
    if (!label) {
      auto children = static_cast<Gtk::Box&>(row).get_children();
      label = static_cast<Gtk::Label*>(children.front());
    }
    label->set_text(items[index].key);
    label->set_size_request(-1, items[index].height);
  }
  std::string rowKey(int index) const override { return items[index].key; }

  void fill(int count, const std::function<int(int)>& height = nullptr) {
    items.clear();
    for (int i = 0; i < count; ++i) {
      items.push_back({"row " + std::to_string(i), height ? height(i) : kRowHeight});
    }
  }
};

class LazyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  }

  void build(Direction direction, int estimate = 0, bool requestRowsHeight = false) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(300, kViewport);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // With a list that asks for its rows' height the bar can come and go.
    scroller_->set_policy(Gtk::POLICY_NEVER,
                          requestRowsHeight ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_ALWAYS);
    scroller_->set_overlay_scrolling(false);
    ui::LazyList::Options options;
    options.direction = direction;
    options.estimatedRowHeight = estimate;
    options.requestRowsHeight = requestRowsHeight;
    list_ = Gtk::make_managed<ui::LazyList>(rows_, options);
    scroller_->add(*list_);
    window_->add(*scroller_);
    window_->show_all();
    settle();
  }
  void settle() { testsupport::layoutNow(*window_); }

  // Top edge of a bound row in the scrolled window, as drawn.
  int rowY(int index) {
    Gtk::Widget* row = list_->rowWidget(index);
    EXPECT_NE(row, nullptr) << "row " << index << " not bound";
    if (!row) return -1;
    int x = 0, y = 0;
    row->translate_coordinates(*scroller_, 0, 0, x, y);
    return y;
  }
  int page() { return list_->get_allocated_height(); }
  // Scrolls as the user does, through the adjustment; `offset` from the list's start edge.
  void scrollTo(double offset) {
    auto adj = scroller_->get_vadjustment();
    adj->set_value(list_->direction() == Direction::topDown
                       ? offset
                       : adj->get_upper() - adj->get_page_size() - offset);
    settle();
  }
  std::string rowText(int index) {
    auto* label = dynamic_cast<Gtk::Label*>(list_->rowWidget(index));
    return label ? std::string(label->get_text()) : "";
  }

  core::ScopedManualClock clock_;
  Rows rows_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
};

TEST_F(LazyListTest, TenThousandRowsCreateRowsOnlyForTheRangeAndReuseThemToTheEnd) {
  rows_.fill(10000);
  build(Direction::topDown);
  std::vector<ui::LazyList::Range> ranges;
  list_->signalVisibleRangeChanged().connect([&](ui::LazyList::Range r) { ranges.push_back(r); });

  // The viewport plus one viewport of margin below (none above the first row).
  const int onScreen = page() / kRowHeight;
  EXPECT_EQ(list_->visibleRange(), (ui::LazyList::Range{0, onScreen - 1}));
  EXPECT_LE(rows_.created, 2 * onScreen + 2);
  EXPECT_GE(rows_.created, onScreen);
  EXPECT_EQ(rowY(0), 0);
  EXPECT_EQ(rowY(3), 3 * kRowHeight);
  EXPECT_DOUBLE_EQ(list_->maxExtent(), 10000.0 * kRowHeight - page());

  // Down to the end a screen at a time: the rows already made are enough for every step.
  const int createdBefore = rows_.created;
  for (double offset = 0; offset < list_->maxExtent(); offset += 7.5 * kRowHeight) {
    scrollTo(offset);
  }
  scrollTo(list_->maxExtent());
  EXPECT_LE(rows_.created, std::max(createdBefore, 3 * onScreen + 3));
  EXPECT_EQ(list_->visibleRange().last, 9999);
  EXPECT_EQ(rowText(9999), "row 9999");
  EXPECT_EQ(rowY(9999), page() - kRowHeight);
  EXPECT_EQ(list_->rowWidget(0), nullptr);
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.back().last, 9999);
}

// Rows that leave at one end and come in at the other in the same scroll stay mapped
// (no unmap and map per row and frame); rows no new item took are hidden.
TEST_F(LazyListTest, AScrollRebindsLeavingRowsInPlaceAndHidesTheRowsLeftOver) {
  int unmaps = 0;
  rows_.onCreated = [&](Gtk::Widget& row) { row.signal_unmap().connect([&] { ++unmaps; }); };
  rows_.fill(10000);
  build(Direction::topDown);
  const int onScreen = page() / kRowHeight;
  scrollTo(3 * page());  // margins on both sides from here on
  auto shownRows = [&] {
    std::set<Gtk::Widget*> bound;
    for (int i = 0; i < rows_.rowCount(); ++i) {
      if (Gtk::Widget* row = list_->rowWidget(i)) bound.insert(row);
    }
    int shown = 0;
    for (Gtk::Widget* child : list_->get_children()) {
      if (!child->get_visible()) continue;
      ++shown;
      EXPECT_TRUE(bound.count(child)) << "a shown row no item is bound to";
    }
    EXPECT_EQ(shown, static_cast<int>(bound.size()));
  };
  shownRows();
  unmaps = 0;
  for (int step = 1; step <= 5; ++step) scrollTo(3 * page() + step * 2.5 * kRowHeight);
  EXPECT_EQ(unmaps, 0);
  EXPECT_EQ(rowText(list_->visibleRange().first), "row " + std::to_string(3 * onScreen + 12));
  shownRows();
  // Back towards the start by more than the range: rows beyond the new range are hidden.
  scrollTo(page());
  shownRows();
  scrollTo(0);
  shownRows();
}

TEST_F(LazyListTest, AListAskingForItsRowsHeightIsLaidOutAtOneWidthBesideAnAutomaticBar) {
  // Rows of unknown heights, so that every step measures new ones.
  rows_.fill(1000, [](int i) { return 30 + (i % 4) * 15; });
  std::set<int> widths;
  rows_.onCreated = [&](Gtk::Widget& row) {
    row.signal_size_allocate().connect([&](Gtk::Allocation& a) { widths.insert(a.get_width()); });
  };
  build(Direction::bottomUp, kRowHeight, true);
  for (int step = 1; step <= 20; ++step) scrollTo(step * 90.0);
  Gtk::Widget* bar = scroller_->get_vscrollbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->get_child_visible());
  // Never first at the full width and then beside the bar.
  EXPECT_EQ(widths, std::set<int>{list_->get_allocated_width()});
  EXPECT_LT(list_->get_allocated_width(), scroller_->get_allocated_width());

  // Rows that fit: the bar goes and the rows take the whole width.
  rows_.items.resize(2);
  list_->removed(2, 998);
  settle();
  settle();
  EXPECT_FALSE(bar->get_child_visible());
  EXPECT_EQ(list_->get_allocated_width(), scroller_->get_allocated_width());
  EXPECT_EQ(list_->rowWidget(0)->get_allocated_width(), scroller_->get_allocated_width());
}

TEST_F(LazyListTest, ScrollToOffsetIsClampedAndSetsTheRowsOnScreen) {
  for (Direction direction : {Direction::topDown, Direction::bottomUp}) {
    rows_ = Rows{};
    rows_.fill(1000);
    build(direction);
    const double max = 1000.0 * kRowHeight - page();
    for (const double asked : {1234.0, -5.0, 1e9}) {
      SCOPED_TRACE(testing::Message() << "offset " << asked);
      list_->scrollToOffset(asked);
      settle();
      const double expected = std::clamp(asked, 0.0, max);
      EXPECT_DOUBLE_EQ(list_->offset(), expected);
      EXPECT_DOUBLE_EQ(list_->maxExtent(), max);
      EXPECT_EQ(list_->visibleRange().first, static_cast<int>(expected) / kRowHeight);
    }
  }
}

TEST_F(LazyListTest, ChangedRebindsBoundRowsInPlaceAndSwapsARowOfAnotherKind) {
  rows_.fill(20);
  build(Direction::topDown);
  Gtk::Widget* second = list_->rowWidget(2);
  const int created = rows_.created;
  rows_.items[2].key = "edited";
  rows_.items[3].section = true;
  list_->changed(2, 2);
  settle();
  EXPECT_EQ(list_->rowWidget(2), second);
  EXPECT_EQ(rowText(2), "edited");
  EXPECT_NE(dynamic_cast<Gtk::Box*>(list_->rowWidget(3)), nullptr);
  EXPECT_EQ(rows_.created, created + 1);  // only the new kind needed a new widget
  EXPECT_EQ(rowY(4), rowY(3) + list_->rowWidget(3)->get_allocated_height());
}

TEST_F(LazyListTest, JumpToIndexShowsTheRowAtItsAlignmentInBothDirections) {
  // Heights the estimate does not know yet: the row must land right anyway.
  const auto height = [](int i) { return 30 + (i % 5) * 20; };
  struct Case {
    Direction direction;
    int index;
    double alignment;
  };
  for (const Case& c : {Case{Direction::topDown, 5000, 0.0}, Case{Direction::topDown, 7001, 1.0},
                        Case{Direction::topDown, 2002, 0.5}, Case{Direction::bottomUp, 5000, 0.0},
                        Case{Direction::bottomUp, 6003, 1.0}}) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " alignment " << c.alignment
                                    << (c.direction == Direction::bottomUp ? " bottom-up" : ""));
    rows_ = Rows{};
    rows_.fill(10000, height);
    build(c.direction);
    list_->jumpToIndex(c.index, c.alignment);
    settle();
    const int h = height(c.index);
    // Distance of the row's leading edge from the viewport's start edge.
    const int y = rowY(c.index);
    const int fromStart = c.direction == Direction::topDown ? y : page() - (y + h);
    EXPECT_EQ(fromStart, static_cast<int>(c.alignment * (page() - h)));
    EXPECT_EQ(rowText(c.index), "row " + std::to_string(c.index));
    const auto range = list_->visibleRange();
    EXPECT_LE(range.first, c.index);
    EXPECT_GE(range.last, c.index);
  }
}

// A change away from the rows on screen; `watched` is a row on screen whose place must
// not move.
struct StillCase {
  const char* name;
  std::function<void(Rows&, ui::LazyList&)> change;
};

TEST_F(LazyListTest, TopDownChangesAboveTheFirstVisibleRowKeepItStill) {
  const std::vector<StillCase> cases = {
      {"insert above",
       [](Rows& rows, ui::LazyList& list) {
         rows.items.insert(rows.items.begin(), 3, Item{"new", 70});
         list.inserted(0, 3);
       }},
      {"remove above",
       [](Rows& rows, ui::LazyList& list) {
         rows.items.erase(rows.items.begin() + 2, rows.items.begin() + 4);
         list.removed(2, 2);
       }},
      {"row above grows",  // told through changed()
       [](Rows& rows, ui::LazyList& list) {
         rows.items[1].height = 140;
         list.changed(1, 1);
       }},
      {"move from above to below",
       [](Rows& rows, ui::LazyList& list) {
         auto item = rows.items[0];
         rows.items.erase(rows.items.begin());
         rows.items.insert(rows.items.begin() + 60, item);
         list.moved(0, 60);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rows_ = Rows{};
    rows_.fill(200);
    build(Direction::topDown);
    scrollTo(30 * kRowHeight + 20);  // row 30 is the first, partly scrolled off
    const std::string key = "row 30";
    const int before = rowY(30);
    ASSERT_EQ(before, -20);
    c.change(rows_, *list_);
    settle();
    const int index = *rows_.indexOfKey(key);
    EXPECT_EQ(rowY(index), before);
    EXPECT_EQ(list_->visibleRange().first, index);
  }
}

TEST_F(LazyListTest, BottomUpStartsAtTheBottomAndShowsRowsInsertedThere) {
  rows_.fill(100);
  build(Direction::bottomUp);
  EXPECT_DOUBLE_EQ(list_->offset(), 0.0);
  EXPECT_EQ(rowY(0), page() - kRowHeight);
  EXPECT_EQ(rowY(1), page() - 2 * kRowHeight);
  EXPECT_EQ(list_->visibleRange().first, 0);

  rows_.items.insert(rows_.items.begin(), Item{"newest", 80});
  list_->inserted(0, 1);
  settle();
  EXPECT_EQ(rowText(0), "newest");
  EXPECT_EQ(rowY(0), page() - 80);
  EXPECT_EQ(rowY(1), page() - 80 - kRowHeight);
  EXPECT_DOUBLE_EQ(list_->offset(), 0.0);

  // A short list sits at the bottom too.
  rows_.fill(2);
  list_->reset();
  settle();
  EXPECT_EQ(rowY(0), page() - kRowHeight);
  EXPECT_DOUBLE_EQ(list_->maxExtent(), 0.0);
}

// Rows added past the bottom of the screen (a page of a long list) repaint nothing of the
// rows on screen, however many pages come; a row on screen that changes is repainted, and
// the scroll range is the rows' height. (Bottom up, rows added at the far end move the
// rows' window, which GTK repaints whole.)
TEST_F(LazyListTest, RowsAddedBelowTheScreenLeaveTheRowsOnScreenUnpainted) {
  rows_.fill(20);
  build(Direction::topDown, 0, true);
  scroller_->set_overlay_scrolling(true);
  settle();
  int drawn = 0;
  list_->rowWidget(0)->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++drawn;
        return false;
      },
      false);
  // What is waiting to be painted, painted now.
  auto paint = [&] {
    settle();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window_->get_window()->gobj(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  };
  paint();
  auto append = [&](int count) {
    const int at = rows_.rowCount();
    for (int i = 0; i < count; ++i) rows_.items.push_back({"row " + std::to_string(at + i)});
    list_->inserted(at, count);
    paint();
  };
  drawn = 0;
  for (int pages = 0; pages < 60; ++pages) append(50);
  EXPECT_EQ(drawn, 0);
  const int rows = rows_.rowCount();
  EXPECT_DOUBLE_EQ(scroller_->get_vadjustment()->get_upper(), double(rows) * kRowHeight);
  // A row on screen that changes is painted again.
  rows_.items[0].key = "changed";
  list_->changed(0, 1);
  paint();
  EXPECT_GT(drawn, 0);
  scrollTo(list_->maxExtent());
  EXPECT_EQ(rowText(rows - 1), "row " + std::to_string(rows - 1));
  EXPECT_EQ(rowY(rows - 1), page() - kRowHeight);
}

TEST_F(LazyListTest, ABurstOfRowsTallerThanTheEstimateBindsOnlyTheRowsThatFillTheRange) {
  constexpr int kEstimate = 10;
  constexpr int kBurst = 60;
  rows_.fill(3);
  build(Direction::bottomUp, kEstimate);
  for (int i = 0; i < kBurst; ++i) {
    rows_.items.insert(rows_.items.begin(), Item{"new " + std::to_string(i), kRowHeight});
  }
  list_->inserted(0, kBurst);
  const int createdBefore = rows_.created;
  settle();

  // The viewport and one viewport of margin above it, at the rows' real height: counted at
  // the estimate, the range would have held all of them.
  const int filling = 2 * page() / kRowHeight + 1;
  int bound = 0;
  for (int i = 0; i < kBurst; ++i) bound += list_->rowWidget(i) != nullptr;
  EXPECT_EQ(bound, filling);
  EXPECT_LE(rows_.created - createdBefore, filling);
  EXPECT_EQ(rowText(0), "new " + std::to_string(kBurst - 1));
  EXPECT_EQ(rowY(0), page() - kRowHeight);
}

TEST_F(LazyListTest, BottomUpScrolledUpChangesOutsideTheRowsOnScreenLeaveThemStill) {
  const std::vector<StillCase> cases = {
      {"inserts at 0, below the viewport",
       [](Rows& rows, ui::LazyList& list) {
         rows.items.insert(rows.items.begin(), 2, Item{"pushed", 65});
         list.inserted(0, 2);
       }},
      {"row below the viewport grows",
       [](Rows& rows, ui::LazyList& list) {
         rows.items[3].height = 110;
         list.changed(3, 1);
       }},
      {"row above the viewport grows by itself",  // a size request, no call
       [](Rows&, ui::LazyList& list) { list.rowWidget(25)->set_size_request(-1, 160); }},
      {"row above the viewport is removed",
       [](Rows& rows, ui::LazyList& list) {
         rows.items.erase(rows.items.begin() + 26);
         list.removed(26, 1);
       }},
      {"stand by, then the data is replaced with one more row at 0",
       [](Rows& rows, ui::LazyList& list) {
         list.standBy();
         rows.items.insert(rows.items.begin(), Item{"pushed", 90});
         list.reset();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rows_ = Rows{};
    rows_.fill(100);
    build(Direction::bottomUp);
    scrollTo(10 * kRowHeight + 15);  // rows 10 .. 18 on screen, 25 in the margin above
    ASSERT_NE(list_->rowWidget(25), nullptr);
    const int before = rowY(14);
    c.change(rows_, *list_);
    settle();
    const int index = *rows_.indexOfKey("row 14");
    EXPECT_EQ(rowY(index), before);
  }
}

TEST_F(LazyListTest, StandByNearTheNewestEndStillShowsTheNewestRow) {
  struct Case {
    double offset;
    bool standBy;
    bool showsNewest;
  };
  for (const Case& c : {Case{0, false, true}, Case{0, true, true}, Case{5, true, true},
                        Case{6, true, false}, Case{3, false, false}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.standBy ? " stand by" : ""));
    rows_ = Rows{};
    rows_.fill(100);
    build(Direction::bottomUp);
    scrollTo(c.offset);
    const int before = rowY(1);
    if (c.standBy) list_->standBy();
    rows_.items.insert(rows_.items.begin(), Item{"pushed", 60});
    list_->inserted(0, 1);
    settle();
    if (c.showsNewest) {
      EXPECT_DOUBLE_EQ(list_->offset(), 0.0);
      EXPECT_EQ(rowY(0), page() - 60);
    } else {
      EXPECT_EQ(rowY(2), before);  // the old row 1
    }
  }
}

TEST_F(LazyListTest, CollapsibleSectionInABottomUpListKeepsTheContentAboveStill) {
  rows_.fill(60);
  rows_.items[12].section = true;
  rows_.items[12].height = 20;
  build(Direction::bottomUp);
  scrollTo(9 * kRowHeight);  // the section's row in the middle of the viewport
  ASSERT_EQ(rows_.sections.size(), 1u);
  const int aboveBefore = rowY(14);
  const int belowBefore = rowY(10);

  rows_.sections[0]->toggle();
  settle();
  ASSERT_TRUE(rows_.sections[0]->expanded());
  EXPECT_EQ(rowY(14), aboveBefore);
  EXPECT_EQ(rowY(10), belowBefore + kSectionBody);

  clock_.advance(std::chrono::milliseconds(250));
  rows_.sections[0]->toggle();
  settle();
  EXPECT_EQ(rowY(14), aboveBefore);
  EXPECT_EQ(rowY(10), belowBefore);
}

TEST(LazyListHeights, OffsetsFollowMeasurementsEstimatesAndEdits) {
  ui::LazyListHeights h;
  h.reset(4);
  EXPECT_EQ(h.estimate(), 48);
  EXPECT_TRUE(h.setMeasured(0, 10));
  EXPECT_TRUE(h.setMeasured(1, 30));
  EXPECT_FALSE(h.setMeasured(1, 30));
  EXPECT_EQ(h.estimate(), 20);  // the average of the measured rows
  EXPECT_DOUBLE_EQ(h.total(), 10 + 30 + 20 + 20);

  struct At {
    double offset;
    int index;
  };
  for (const At& a :
       {At{-5, 0}, At{0, 0}, At{9.9, 0}, At{10, 1}, At{39, 1}, At{40, 2}, At{79, 3}, At{500, 3}}) {
    EXPECT_EQ(h.indexAt(a.offset), a.index) << "offset " << a.offset;
  }

  h.insert(0, 2);  // unmeasured, at the estimate
  EXPECT_DOUBLE_EQ(h.start(2), 40);
  h.move(2, 5);  // the 10-high row goes last
  EXPECT_DOUBLE_EQ(h.start(5), 20 + 20 + 30 + 20 + 20);
  h.erase(1, 3);  // rows 20, 30, 20
  EXPECT_EQ(h.count(), 3);
  EXPECT_EQ(h.estimate(), 10);
  EXPECT_DOUBLE_EQ(h.total(), 10 + 10 + 10);

  ui::LazyListHeights fixed(25);
  fixed.reset(3);
  fixed.setMeasured(0, 100);
  EXPECT_DOUBLE_EQ(fixed.total(), 150);
  EXPECT_EQ(ui::LazyListHeights().indexAt(0), -1);
}

}  // namespace
