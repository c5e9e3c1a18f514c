#include "ui/lists/reorderable_list.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loop.h"
#include "tests/support/pointer_drag.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace {

constexpr int kDragRowHeight = 40;

// Rows of a handle, a name and a button that counts its presses.
class HandleRows : public ui::ReorderableListModel {
 public:
  std::vector<std::string> items;
  std::map<Gtk::Widget*, Gtk::EventBox*> handles;
  std::map<std::string, int> pressed;

  int rowCount() const override { return static_cast<int>(items.size()); }
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_size_request(-1, kDragRowHeight);
    auto* handle = Gtk::make_managed<Gtk::EventBox>();
    handle->add(*Gtk::make_managed<Gtk::Label>("≡"));
    handle->set_size_request(30, kDragRowHeight);
    auto* name = Gtk::make_managed<Gtk::Button>();
    row->pack_start(*handle, false, false);
    row->pack_start(*name, true, true);
    name->signal_clicked().connect([this, name] { ++pressed[name->get_label()]; });
    row->show_all();
    handles[row] = handle;
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    auto children = static_cast<Gtk::Box&>(row).get_children();
    static_cast<Gtk::Button*>(children.back())->set_label(items[index]);
  }
  Gtk::Widget* dragHandle(Gtk::Widget& row) override { return handles.at(&row); }
};

class ReorderableListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  }

  void build(int count, int height) {
    for (int i = 0; i < count; ++i) rows_.items.push_back("项" + std::to_string(i));
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(300, height);
    ui::LazyList::Options options;
    options.estimatedRowHeight = kDragRowHeight;
    list_ = Gtk::make_managed<ui::ReorderableList>(rows_, options);
    list_->onReorder = [this](int from, int to) {
      moves_.emplace_back(from, to);
      std::string moved = rows_.items[from];
      rows_.items.erase(rows_.items.begin() + from);
      rows_.items.insert(rows_.items.begin() + to, moved);
      list_->list().moved(from, to);
    };
    window_->add(*list_);
    window_->move(0, 0);
    window_->show_all();
    testsupport::runLoopUntil([&] { return list_->list().rowWidget(0) != nullptr; });
    testsupport::drainLoop();
    // A window manager may still move the window (its frame) after the map: wait until the
    // origin holds still, so the screen points of the drags are where the rows are.
    int lastX = -1, lastY = -1, still = 0;
    testsupport::runLoopUntil(
        [&] {
          int x = 0, y = 0;
          window_->get_window()->get_origin(x, y);
          still = (x == lastX && y == lastY) ? still + 1 : 0;
          lastX = x;
          lastY = y;
          if (still < 5) g_usleep(20000);
          return still >= 5;
        },
        std::chrono::seconds(3));
  }

  // The screen point at (x, y) of `widget`.
  std::pair<int, int> onScreen(Gtk::Widget& widget, int x, int y) {
    int wx = 0, wy = 0;
    widget.translate_coordinates(*window_, x, y, wx, wy);
    int ox = 0, oy = 0;
    window_->get_window()->get_origin(ox, oy);
    return {ox + wx, oy + wy};
  }

  // Presses at `from`, moves in steps to `to`, waits `holdSeconds` there and releases,
  // while the loop runs; `during` is called on every loop turn.
  void drag(std::pair<int, int> from, std::pair<int, int> to, double holdSeconds = 0.8,
            const std::function<void()>& during = {}) {
    const std::string s = testsupport::pointerDragScript(from, to, holdSeconds);
    GPid pid = 0;
    const gchar* argv[] = {"/bin/sh", "-c", s.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                              nullptr));
    bool ended = false;
    g_child_watch_add(
        pid,
        +[](GPid p, gint, gpointer data) {
          g_spawn_close_pid(p);
          *static_cast<bool*>(data) = true;
        },
        &ended);
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      if (during) during();
      return ended;
    }));
    testsupport::drainLoop();
  }

  Gtk::Widget& row(int index) { return *list_->list().rowWidget(index); }
  Gtk::Widget& handle(int index) { return *rows_.dragHandle(row(index)); }

  HandleRows rows_;
  std::unique_ptr<Gtk::Window> window_;
  ui::ReorderableList* list_ = nullptr;
  std::vector<std::pair<int, int>> moves_;
};

TEST_F(ReorderableListTest, OnlyTheHandleDragsAndTheIndexCountsAfterTheRemoval) {
  build(4, 300);
  // Row 0 dropped in the lower half of row 2: after the removal it is index 2.
  drag(onScreen(handle(0), 15, 20), onScreen(row(2), 150, 30));
  ASSERT_EQ(moves_, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(rows_.items, (std::vector<std::string>{"项1", "项2", "项0", "项3"}));
  EXPECT_EQ(list_->dragFrom(), -1);
  EXPECT_EQ(list_->markGap(), -1);

  // The last row to the top.
  drag(onScreen(handle(3), 15, 20), onScreen(row(0), 150, 4));
  EXPECT_EQ(moves_.back(), (std::pair<int, int>{3, 0}));
  EXPECT_EQ(rows_.items.front(), "项3");

  // Elsewhere in a row a press is the row's own: the button counts it, nothing moves.
  const std::size_t before = moves_.size();
  drag(onScreen(row(1), 150, 20), onScreen(row(3), 150, 30));
  EXPECT_EQ(moves_.size(), before);
  drag(onScreen(row(1), 150, 20), onScreen(row(1), 150, 20));
  EXPECT_EQ(rows_.pressed[rows_.items[1]], 1);
}

TEST_F(ReorderableListTest, TheMarkShowsTheGapAndTheEdgeScrolls) {
  build(40, 240);
  int maxGap = -1;
  double maxOffset = 0;
  const int bottom = list_->list().get_allocated_height() - 4;
  drag(onScreen(handle(0), 15, 20), onScreen(list_->list(), 150, bottom), 1.0, [&] {
    maxGap = std::max(maxGap, list_->markGap());
    maxOffset = std::max(maxOffset, list_->list().offset());
  });
  EXPECT_GT(maxOffset, kDragRowHeight);
  EXPECT_GT(maxGap, 6);
  ASSERT_EQ(moves_.size(), 1u);
  EXPECT_EQ(moves_[0].first, 0);
  EXPECT_GT(moves_[0].second, 5);
}

TEST(ReorderIndex, RemoveThenInsert) {
  struct Case {
    int from, gap, to;
  } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 3, 2}, {2, 0, 0}, {2, 3, 2}, {2, 4, 3}, {1, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ui::ReorderableList::indexAfterRemoval(c.from, c.gap), c.to)
        << c.from << " " << c.gap;
  }
}

}  // namespace
