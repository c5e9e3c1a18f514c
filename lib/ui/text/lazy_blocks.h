// LazyBlocks: a column of a long rich text's top-level blocks in which a block's widget is
// built only when the block comes near the visible part of the nearest scrolled window
// (the viewport and kept margins around it). Until then the block counts at an estimated
// height; built blocks are measured and stay built (so a selection in them stays), and
// built blocks far from view are left unmapped, so a frame only lays out and draws the
// blocks near the viewport. The blocks look as in a vertical Gtk::Box.
//
//   auto* column = Gtk::make_managed<ui::LazyBlocks>(
//       blockCount, [&](size_t i) { return buildBlock(i); },
//       [&](size_t i, int width) { return estimateHeight(i, width); });
//
// Blocks in view are built in the layout that shows them; blocks in the margins one at a
// time, each after a pause as long as the last one took, in the following main-loop turns.
// Without a scrolled window above it, every block is built at its first layout.
#pragma once

#include <gtkmm/container.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <vector>

namespace Gtk {
class ScrolledWindow;
}

namespace ui {

class LazyBlocks : public Gtk::Container {
 public:
  using Build = std::function<Gtk::Widget*(size_t index)>;
  using Estimate = std::function<int(size_t index, int width)>;

  LazyBlocks(size_t count, Build build, Estimate estimate);
  ~LazyBlocks() override;
  LazyBlocks(const LazyBlocks&) = delete;
  LazyBlocks& operator=(const LazyBlocks&) = delete;

  size_t blockCount() const { return blocks_.size(); }
  size_t builtCount() const { return built_; }
  // The widget of block `index`, or null while it is not built.
  Gtk::Widget* blockWidget(size_t index) const;
  // Builds every block that is not built yet (a whole-text operation needs them all).
  void buildAll();
  // Emitted once a block's widget is made, before it is first laid out.
  sigc::signal<void(size_t, Gtk::Widget&)>& signalBuilt() { return built_signal_; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_hierarchy_changed(Gtk::Widget* previousTop) override;

 private:
  struct Slot {
    Gtk::Widget* widget = nullptr;
    int height = -1;  // measured at measuredWidth, else -1
    int measuredWidth = -1;
    int estimate = -1;  // at estimateWidth
    int estimateWidth = -1;
    bool removed = false;  // taken out by GTK (destruction): never built again
  };

  int heightOf(size_t index, int width) const;
  double total(int width) const;
  bool build(size_t index);
  bool measure(size_t index);
  // The visible part of this column in its own coordinates; false without a scroller.
  bool visibleBand(double& top, double& bottom) const;
  void scheduleMore();

  Build buildFn_;
  Estimate estimateFn_;
  mutable std::vector<Slot> blocks_;
  std::vector<double> starts_;  // starts_[i]: offset of block i at the allocated width
  size_t built_ = 0;
  std::chrono::steady_clock::time_point nextMarginBuild_{};
  int width_ = -1;
  int minWidth_ = 0;
  int naturalWidth_ = 0;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  sigc::connection valueChanged_;
  sigc::connection more_;
  sigc::signal<void(size_t, Gtk::Widget&)> built_signal_;
};

}  // namespace ui
