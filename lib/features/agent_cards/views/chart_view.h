// ChartView: the view of a chart item: a box 300 high (line, bar) or 350 (pie) with 16
// around its content, the title (bold 16) when there is one, then the chart filling the
// rest: a drawing area of the chart renderer and, for a pie, the legend beside it. With no
// data it shows "暂无数据" alone. New properties with the same chart draw nothing anew.
#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

#include "features/agent_cards/chart_data.h"
#include "features/agent_cards/views/app_item_view.h"

namespace agent_cards {

enum class ChartKind { line, bar, pie };

class ChartView : public AppItemView {
 public:
  explicit ChartView(ChartKind kind);
  void setProperties(const nlohmann::json& props) override;

  ChartKind kind() const { return kind_; }
  // What it shows (tests): the title label (null without a title), the "暂无数据" label
  // (null with data), the drawing area (null without data) and the legend's rows.
  Gtk::Label* titleLabel() const { return title_; }
  Gtk::Label* emptyLabel() const { return empty_; }
  Gtk::DrawingArea* chartArea() const { return area_; }
  const std::vector<Gtk::Widget*>& legendRows() const { return legendRows_; }
  int hoveredBar() const { return hover_; }
  int paints() const { return paints_; }
  int rebuilds() const { return rebuilds_; }
  // The hover of a pointer at (x, y) of the drawing area, as a motion event does it.
  void hoverAt(double x, double y);

 private:
  struct Shown {
    std::string title;
    std::vector<ChartPoint> points;
    std::vector<PieSlice> slices;
    bool operator==(const Shown&) const = default;
  };
  void rebuild();
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr);

  ChartKind kind_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};  // inside the 16 of space
  std::optional<Shown> shown_;
  LineChartLayout line_;
  BarChartLayout bar_;
  std::vector<PieSection> pie_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::DrawingArea* area_ = nullptr;
  std::vector<Gtk::Widget*> legendRows_;
  int hover_ = -1;
  int paints_ = 0;
  int rebuilds_ = 0;
};

}  // namespace agent_cards
