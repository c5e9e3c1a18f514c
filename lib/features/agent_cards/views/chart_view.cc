/*
 * Shows chart data as an optional title over a drawing area, with a legend beside it for a pie, or
 * as a single label when there is no data. setProperties parses the properties, stops if they
 * equal what is shown, and otherwise computes the layout of its kind and has rebuild make the
 * widgets afresh. Painting and hovering then work from the stored layout without reading the JSON
 * again. hover_ carries the bar under the pointer from hoverAt to the next paint.
 */
#include "features/agent_cards/views/chart_view.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

#include "features/agent_cards/chart_paint.h"
#include "ui/common/discard.h"

namespace agent_cards {

namespace {

constexpr int kChartPadding = 16;
constexpr int kChartTitleGap = 8;
constexpr int kPieLegendGap = 16;
constexpr int kPieLegendSwatch = 12;
constexpr double kPieLegendSwatchRadius = 2;
constexpr int kPieLegendTextGap = 8;
constexpr int kPieLegendRowGap = 8;
// Bounds the number of legend widgets; slices past it get no row but their sections are still
// handed to the pie painter.
constexpr int kChartLegendMaxRows = 200;

const char* chartAccessibleName(ChartKind kind) {
  switch (kind) {
    case ChartKind::line:
      return "折线图";
    case ChartKind::bar:
      return "柱状图";
    case ChartKind::pie:
      return "饼图";
  }
  return "图表";
}

// Packs a GTK colour as alpha, red, green, blue from the top byte down, with the opacity
// multiplied into the alpha. Opaque black at 0.8 gives round(204) = 0xCC, so 0xCC000000.
ChartArgb chartArgbOf(const Gdk::RGBA& c, double opacity) {
  auto byte = [](double v) {
    return static_cast<ChartArgb>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return byte(c.get_alpha() * opacity) << 24 | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 |
         byte(c.get_blue());
}

Gtk::Widget* pieLegendRow(const PieSection& section) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kPieLegendTextGap);
  auto* swatch = Gtk::make_managed<Gtk::DrawingArea>();
  swatch->set_size_request(kPieLegendSwatch, kPieLegendSwatch);
  swatch->set_valign(Gtk::ALIGN_CENTER);
  // A copy for the draw handler, which can outlive the section: pie_ is replaced before the old
  // legend is discarded.
  const ChartArgb c = section.color;
  swatch->signal_draw().connect([c](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double r = kPieLegendSwatchRadius, s = kPieLegendSwatch;
    cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
    // Four quarter circles make a rounded square, and cairo joins each arc to the next with a
    // straight line. With s = 12 and r = 2 the centres lie at 2 and 10 on both axes.
    cr->begin_new_sub_path();
    cr->arc(s - r, r, r, -M_PI / 2, 0);
    cr->arc(s - r, s - r, r, 0, M_PI / 2);
    cr->arc(r, s - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->fill();
    return true;
  });
  auto* label = Gtk::make_managed<Gtk::Label>(section.legend);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(24);
  label->get_style_context()->add_class("agent-chart-legend");
  row->pack_start(*swatch, Gtk::PACK_SHRINK);
  row->pack_start(*label, Gtk::PACK_SHRINK);
  return row;
}

}  // namespace

ChartView::ChartView(ChartKind kind) : AppItemView(Gtk::ORIENTATION_VERTICAL), kind_(kind) {
  get_style_context()->add_class("agent-chart");
  content_.set_margin_top(kChartPadding);
  content_.set_margin_bottom(kChartPadding);
  content_.set_margin_start(kChartPadding);
  content_.set_margin_end(kChartPadding);
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  content_.show();
  // The width of -1 sets no minimum, so the chart takes what its parent gives; the height is fixed
  // by kind.
  set_size_request(-1, kind == ChartKind::pie   ? kPieChartHeight
                       : kind == ChartKind::bar ? kBarChartHeight
                                                : kLineChartHeight);
  set_hexpand(true);
}

void ChartView::setProperties(const nlohmann::json& props) {
  Shown next;
  next.title = chartTitle(props);
  auto data = props.find("data");
  const nlohmann::json none;
  // A missing "data" key is parsed as a null value. `none` is a named local because the reference
  // may be bound to it until parsing is done.
  const nlohmann::json& d = data != props.end() ? *data : none;
  if (kind_ == ChartKind::pie) {
    next.slices = parsePieSlices(d);
  } else {
    next.points = parseChartPoints(d);
  }
  // Equal title and data keep the widgets, the layout and the current hover. On the first call
  // shown_ is empty, so even empty data goes on to rebuild and gets its label.
  if (shown_ && *shown_ == next) return;
  shown_ = std::move(next);
  // The layout depends on the data alone; the size comes in when painting. The two kinds not in
  // use stay empty.
  line_ = kind_ == ChartKind::line ? lineChartLayout(shown_->points) : LineChartLayout{};
  bar_ = kind_ == ChartKind::bar ? barChartLayout(shown_->points) : BarChartLayout{};
  pie_ = kind_ == ChartKind::pie ? pieSections(shown_->slices) : std::vector<PieSection>{};
  rebuild();
}

void ChartView::rebuild() {
  ++rebuilds_;
  ui::discardChildren(content_);
  // These pointed into the children just discarded. The hover index goes back to -1 too, since it
  // may not fit the new bars.
  title_ = empty_ = nullptr;
  area_ = nullptr;
  legendRows_.clear();
  hover_ = -1;
  const bool noData = kind_ == ChartKind::pie ? shown_->slices.empty() : shown_->points.empty();
  // With no data the title is left out as well, and area_ stays null, which hoverAt checks for.
  if (noData) {
    empty_ = Gtk::make_managed<Gtk::Label>(kChartNoData);
    empty_->get_style_context()->add_class("agent-chart-empty");
    content_.pack_start(*empty_, Gtk::PACK_EXPAND_WIDGET);
    empty_->show();
    return;
  }
  if (!shown_->title.empty()) {
    title_ = Gtk::make_managed<Gtk::Label>(shown_->title);
    title_->set_xalign(0);
    title_->set_line_wrap(true);
    title_->set_margin_bottom(kChartTitleGap);
    title_->get_style_context()->add_class("agent-chart-title");
    content_.pack_start(*title_, Gtk::PACK_SHRINK);
    title_->show();
  }
  area_ = Gtk::make_managed<Gtk::DrawingArea>();
  area_->set_hexpand(true);
  area_->set_vexpand(true);
  area_->get_accessible()->set_name(std::string(chartAccessibleName(kind_)) +
                                    (shown_->title.empty() ? "" : "：" + shown_->title));
  area_->signal_draw().connect(sigc::mem_fun(*this, &ChartView::paint));
  if (kind_ == ChartKind::bar) {
    // A drawing area gets no motion or leave events until it asks for them.
    area_->add_events(Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK);
    area_->signal_motion_notify_event().connect([this](GdkEventMotion* e) {
      hoverAt(e->x, e->y);
      // Returning false lets the event travel on to other handlers.
      return false;
    });
    area_->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      // A point outside the area stands for the pointer having left.
      hoverAt(-1, -1);
      return false;
    });
  }
  if (kind_ != ChartKind::pie) {
    content_.pack_start(*area_, Gtk::PACK_EXPAND_WIDGET);
    area_->show();
    return;
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kPieLegendGap);
  row->pack_start(*area_, Gtk::PACK_EXPAND_WIDGET);
  auto* legend = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kPieLegendRowGap);
  legend->set_valign(Gtk::ALIGN_CENTER);
  legend->set_halign(Gtk::ALIGN_START);
  for (const auto& section : pie_) {
    if (static_cast<int>(legendRows_.size()) >= kChartLegendMaxRows) break;
    Gtk::Widget* entry = pieLegendRow(section);
    legend->pack_start(*entry, Gtk::PACK_SHRINK);
    legendRows_.push_back(entry);
  }
  row->pack_start(*legend, Gtk::PACK_SHRINK);
  content_.pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
  // The row, the legend and the parts of each entry were not shown one by one, so this shows them
  // together.
  row->show_all();
}

void ChartView::hoverAt(double x, double y) {
  if (kind_ != ChartKind::bar || !area_) return;
  const int hit =
      barChartHit(area_->get_allocated_width(), area_->get_allocated_height(), bar_, x, y);
  // Pointer moves within the same bar end here, so a redraw is asked for only when the hit
  // changes.
  if (hit == hover_) return;
  hover_ = hit;
  area_->queue_draw();
}

bool ChartView::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  // The size is read at each paint, so resizing needs no new layout.
  const double w = area_->get_allocated_width(), h = area_->get_allocated_height();
  auto context = area_->get_style_context();
  // Taking the ink from the widget's style makes the chart follow the scheme's text colour. An
  // opaque colour gets alpha 204 for the first ink and 31 for the second.
  const Gdk::RGBA fg = context->get_color(context->get_state());
  const ChartInk ink{chartArgbOf(fg, 0.8), chartArgbOf(fg, 0.12)};
  switch (kind_) {
    case ChartKind::line:
      paintLineChart(cr->cobj(), w, h, line_, ink);
      break;
    case ChartKind::bar:
      paintBarChart(cr->cobj(), w, h, bar_, ink, hover_);
      break;
    case ChartKind::pie:
      paintPieChart(cr->cobj(), w, h, pie_);
      break;
  }
  return true;
}

}  // namespace agent_cards
