// A 10,000-row LazyList of conversation-like rows (a 42 px avatar box, a title and a
// subtitle line, a time) in a 360 x 720 window.
//
//   BM_ScrollConversations    scrolls from the top to the end in steps of `step` pixels; one
//                             frame = the adjustment moves, then layout and drawing as the
//                             frame clock does them; p50/p99/max frame time in ms
//   BM_PushWhileScrolledUp    a bottom-up list scrolled up: a row inserted at 0 per frame
//                             (the rows on screen stay still), p50/p99 frame time
//
// Counters: rows_created (row widgets the list made), rss_mb (resident memory after the run),
// rss_before_mb (before the list was built: GTK, fonts and the theme).
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/ui_lazy_list_bench [--snapshot=out.png]
#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/frame_timing.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kRows = 10000;
constexpr int kWidth = 360;
constexpr int kViewportHeight = 720;
constexpr int kAvatarSide = 42;
constexpr int kRowPadding = 10;
constexpr int kPushes = 500;

std::string snapshotPath;

using benchsupport::rssMb;

struct RowWidgets {
  Gtk::DrawingArea* avatar;
  Gtk::Label* title;
  Gtk::Label* subtitle;
  Gtk::Label* time;
};

class Conversations : public ui::LazyListModel {
 public:
  explicit Conversations(int count) {
    for (int i = 0; i < count; ++i) ids_.push_back(i);
  }
  void prepend() { ids_.insert(ids_.begin(), next_++); }

  int rowCount() const override { return static_cast<int>(ids_.size()); }
  Gtk::Widget* createRow(int) override {
    ++created;
    auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kRowPadding);
    row->set_border_width(kRowPadding);
    auto* avatar = Gtk::make_managed<Gtk::DrawingArea>();
    avatar->set_size_request(kAvatarSide, kAvatarSide);
    avatar->signal_draw().connect([avatar](const Cairo::RefPtr<Cairo::Context>& cr) {
      const int seed = GPOINTER_TO_INT(avatar->get_data("seed"));
      cr->set_source_rgb((seed % 7) / 7.0, (seed % 11) / 11.0, 0.6);
      cr->arc(kAvatarSide / 2.0, kAvatarSide / 2.0, kAvatarSide / 2.0, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_xalign(0);
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* time = Gtk::make_managed<Gtk::Label>();
    auto* subtitle = Gtk::make_managed<Gtk::Label>();
    subtitle->set_xalign(0);
    subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
    top->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    top->pack_end(*time, Gtk::PACK_SHRINK);
    column->pack_start(*top, Gtk::PACK_SHRINK);
    column->pack_start(*subtitle, Gtk::PACK_SHRINK);
    row->pack_start(*avatar, Gtk::PACK_SHRINK);
    row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    row->show_all();
    widgets_[row] = {avatar, title, subtitle, time};
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const RowWidgets& w = find(row);
    const int id = ids_[index];
    w.avatar->set_data("seed", GINT_TO_POINTER(id));
    w.avatar->queue_draw();
    w.title->set_text("会话 " + std::to_string(id) + " · 产品讨论组");
    w.subtitle->set_text("[@你] 最近一条消息的预览文字，第 " + std::to_string(id) + " 条");
    w.time->set_text(std::to_string(id % 24) + ":" + std::to_string(10 + id % 50));
  }

  int created = 0;

 private:
  const RowWidgets& find(Gtk::Widget& row) const { return widgets_.at(&row); }

  std::vector<int> ids_;
  int next_ = kRows;
  std::unordered_map<Gtk::Widget*, RowWidgets> widgets_;
};

class Harness {
 public:
  Harness(int rows, ui::LazyList::Direction direction) : model_(rows) {
    window_.set_default_size(kWidth, kViewportHeight);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    ui::LazyList::Options options;
    options.direction = direction;
    list_ = Gtk::make_managed<ui::LazyList>(model_, options);
    scroller_.add(*list_);
    window_.add(scroller_);
    window_.show_all();
    frame();
  }

  ui::LazyList& list() { return *list_; }
  Conversations& model() { return model_; }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroller_.get_vadjustment(); }

  // Layout and painting as the frame clock would do them; returns the time in ms.
  template <typename Change>
  double timed(Change&& change) {
    return benchsupport::timedFrame(window_, surface_, std::forward<Change>(change));
  }

  void frame() { benchsupport::frame(window_, surface_); }

  void snapshot(const std::string& path) { surface_->write_to_png(path); }

 private:
  Conversations model_;
  Gtk::Window window_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> surface_ =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
};

using benchsupport::reportFrames;

void BM_ScrollConversations(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  std::vector<double> frames;
  int created = 0;
  const double rssBefore = rssMb();
  for (auto _ : state) {
    Harness h(kRows, ui::LazyList::Direction::topDown);
    auto adj = h.adjustment();
    frames.clear();
    for (double v = step; v <= adj->get_upper() - adj->get_page_size(); v += step) {
      frames.push_back(h.timed([&] { adj->set_value(v); }));
    }
    frames.push_back(h.timed([&] { adj->set_value(adj->get_upper() - adj->get_page_size()); }));
    created = h.model().created;
    if (!snapshotPath.empty()) h.snapshot(snapshotPath);
  }
  reportFrames(state, frames, rssBefore);
  state.counters["rows_created"] = created;
}
BENCHMARK(BM_ScrollConversations)->Arg(40)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PushWhileScrolledUp(benchmark::State& state) {
  std::vector<double> frames;
  const double rssBefore = rssMb();
  for (auto _ : state) {
    Harness h(kRows, ui::LazyList::Direction::bottomUp);
    h.list().jumpToIndex(kRows / 2);
    h.frame();
    frames.clear();
    for (int i = 0; i < kPushes; ++i) {
      frames.push_back(h.timed([&] {
        h.model().prepend();
        h.list().inserted(0, 1);
      }));
    }
    state.counters["rows_created"] = h.model().created;
  }
  reportFrames(state, frames, rssBefore);
}
BENCHMARK(BM_PushWhileScrolledUp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "ui_lazy_list_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  constexpr const char* kSnapshotFlag = "--snapshot=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSnapshotFlag, std::strlen(kSnapshotFlag)) == 0) {
      snapshotPath = argv[i] + std::strlen(kSnapshotFlag);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
