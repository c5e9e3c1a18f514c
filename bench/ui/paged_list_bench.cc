// A paged record list (ui::PagedListState) of 10,000 rows fetched 20 at a time, flung to its
// end in a 360 x 720 window: every frame moves the scroll position by `step` pixels; at the
// end the list asks for the next page, which answers at once, and the fling goes on until
// the server has no more rows.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms (wall), cpu_p50_ms /
// cpu_p99_ms (the thread's CPU time per frame), load_avg, rows (rows shown at the end),
// rows_built (row widgets the page made), row_widgets_live (row widgets alive at the end),
// pages_asked, page_duplicates and page_skips (against 1, 2, 3, ...), rss_growth_mb
// (resident memory at the end minus with the first page on screen), rss_growth_from_empty_mb
// (minus before the window was made: GTK's theme and fonts count there).
// Run under Xvfb:
//   xvfb-run -a build/bench/ui_paged_list_bench [--snapshot=out.png]
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "ui/lists/paged_list_view.h"

namespace {

constexpr int kServerRows = 10000;
constexpr int kWidth = 360;
constexpr int kViewportHeight = 720;
constexpr int kRowPadding = 10;
// Stops a run whose list never reaches its end.
constexpr int kMaxFrames = 40000;

std::string snapshotPath;
int liveRows = 0;

class BenchRow : public Gtk::Box {
 public:
  BenchRow() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    ++liveRows;
    set_border_width(kRowPadding);
    title_->set_xalign(0);
    title_->set_ellipsize(Pango::ELLIPSIZE_END);
    detail_->set_xalign(0);
    pack_start(*title_, Gtk::PACK_SHRINK);
    pack_start(*detail_, Gtk::PACK_SHRINK);
  }
  ~BenchRow() override { --liveRows; }
  void showRecord(int id) {
    title_->set_text("邀请记录 " + std::to_string(id) + " · 用户昵称");
    detail_->set_text("获得 " + std::to_string(id % 97) + " 金币，2026-12-" +
                      std::to_string(1 + id % 28));
  }

 private:
  Gtk::Label* title_ = Gtk::make_managed<Gtk::Label>();
  Gtk::Label* detail_ = Gtk::make_managed<Gtk::Label>();
};

class RecordsPage : public ui::PagedListState {
 public:
  explicit RecordsPage(bool recycle) : recycle_(recycle) {}
  std::vector<int> asked;
  int built = 0;

  Gtk::ScrolledWindow* scroller() {
    return find<Gtk::ScrolledWindow>(static_cast<Gtk::Widget*>(this));
  }

 protected:
  core::Task<Rows> fetchPage(int page, int size) override {
    asked.push_back(page);
    Rows rows;
    for (int i = (page - 1) * size; i < page * size && i < kServerRows; ++i) {
      rows.push_back({{"id", i}});
    }
    co_return rows;
  }
  // Without recycling every row that comes into range is a new widget.
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override {
    if (recycle_) return PagedListState::buildRow(item, index);
    auto* row = new BenchRow;
    ++built;
    row->showRecord(item["id"].get<int>());
    return row;
  }
  Gtk::Widget* createRowWidget() override {
    if (!recycle_) return nullptr;
    ++built;
    return new BenchRow;
  }
  void bindRowWidget(Gtk::Widget& row, const nlohmann::json& item, size_t) override {
    static_cast<BenchRow&>(row).showRecord(item["id"].get<int>());
  }

 private:
  bool recycle_;

  template <class T>
  static T* find(Gtk::Widget* w) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      for (Gtk::Widget* child : c->get_children()) {
        if (T* t = find<T>(child)) return t;
      }
    }
    return nullptr;
  }
};

void BM_FlingPagedList(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  std::vector<double> frames;
  std::vector<double> cpu;
  for (auto _ : state) {
    const double rssBefore = benchsupport::rssMb();
    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    auto* page = Gtk::make_managed<RecordsPage>(state.range(1) != 0);
    window.add(*page);
    window.show_all();
    benchsupport::frame(window, surface);
    benchsupport::frame(window, surface);  // the first page is on screen
    const double rssShown = benchsupport::rssMb();
    auto adj = page->scroller()->get_vadjustment();
    frames.clear();
    const auto done = [&] {
      return page->model().items().size() >= static_cast<size_t>(kServerRows) &&
             page->model().controller().footer() == ui::FooterStatus::noMore;
    };
    while (!done() && static_cast<int>(frames.size()) < kMaxFrames) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        const double end = adj->get_upper() - adj->get_page_size();
        if (adj->get_value() >= end) {
          // Held at the end while the next page comes: the finger keeps pushing.
          adj->set_value(end - 1);
        }
        adj->set_value(std::min(end, adj->get_value() + step));
      }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    int duplicates = 0, skips = 0;
    for (size_t i = 0; i < page->asked.size(); ++i) {
      const int expected = static_cast<int>(i) + 1;
      if (page->asked[i] < expected) ++duplicates;
      if (page->asked[i] > expected) ++skips;
    }
    if (!snapshotPath.empty()) surface->write_to_png(snapshotPath);
    state.counters["rows"] = static_cast<double>(page->model().items().size());
    state.counters["rows_built"] = page->built;
    state.counters["row_widgets_live"] = liveRows;
    state.counters["pages_asked"] = static_cast<double>(page->asked.size());
    state.counters["page_duplicates"] = duplicates;
    state.counters["page_skips"] = skips;
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssShown;
    state.counters["rss_growth_from_empty_mb"] = benchsupport::rssMb() - rssBefore;
    benchsupport::reportFrames(state, frames, rssBefore);
    benchsupport::reportCpu(state, cpu);
    state.counters["load_avg"] = benchsupport::loadAverage();
  }
}
// Args: step in pixels, whether the page recycles its row widgets.
BENCHMARK(BM_FlingPagedList)
    ->Args({240, 0})
    ->Args({240, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  constexpr const char* kSnapshotFlag = "--snapshot=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSnapshotFlag, std::strlen(kSnapshotFlag)) == 0) {
      snapshotPath = argv[i] + std::strlen(kSnapshotFlag);
    }
  }
  return benchsupport::runBenchmarks(argc, argv);
}
