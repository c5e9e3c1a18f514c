/*
 * Draws the layouts and sections of chart_data with cairo and Pango. The line and bar painters
 * share their steps: chartPlotOf sets the plot rectangle, chartGridValues picks the grid lines and
 * chartFraction maps values to positions, with y turned over because cairo's y grows downwards.
 * chartBarGeometry places the bars for both painting and barChartHit, so the two agree as long as
 * they get the same size and layout. The pie has no axes and works out its own angles. Each
 * painter draws between save and restore, which gives the caller's colour and line settings back.
 */
#include "features/agent_cards/chart_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace agent_cards {

namespace {

constexpr double kChartEdge = 8;  // room kept on the top and right edges
constexpr double kChartAxisFont = 10;
constexpr double kChartAxisGap = 8;  // between the plot and the bottom titles
constexpr double kChartLineWidth = 3;
constexpr double kChartDotRadius = 4;
constexpr double kChartBarRadius = 4;
constexpr double kChartTooltipFont = 12;
constexpr double kChartTooltipPad = 6;
constexpr ChartArgb kChartTooltipBack = 0xFF455A64;
constexpr ChartArgb kChartWhite = 0xFFFFFFFF;
constexpr double kPieGap = 2;
constexpr double kPieTitleFont = 12;
constexpr int kChartMaxGridLines = 100;
// Bottom titles keep at least this much room each.
constexpr double kChartLabelRoom = 36;

struct ChartPlot {
  double x0, y0, x1, y1;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

ChartPlot chartPlotOf(double width, double height) {
  ChartPlot p{kChartLeftReserved, kChartEdge, width - kChartEdge, height - kChartBottomReserved};
  // In a view smaller than the reserved edges the far sides would fall before the near ones; the
  // plot then shrinks to zero size instead of a negative one.
  p.x1 = std::max(p.x1, p.x0);
  p.y1 = std::max(p.y1, p.y0);
  return p;
}

void chartSource(cairo_t* cr, ChartArgb c, double opacity = 1) {
  // Splits 0xAARRGGBB into channels from 0 to 1: the red of 0xFF2196F3 is 0x21 / 255, about 0.13.
  // The opacity multiplies the colour's own alpha and does not replace it.
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0 * opacity);
}

// The share of `v` between `lo` and `hi` (0.5 when the range is empty or not finite).
double chartFraction(double v, double lo, double hi) {
  const double span = hi - lo;
  // Written as a negation so that a NaN span is caught too; `span <= 0` would let it through.
  if (!(span > 0) || !std::isfinite(span)) return 0.5;
  const double f = (v - lo) / span;
  return std::isfinite(f) ? f : 0.5;
}

enum class ChartAlign { start, center, end };

// Draws `text` with its box aligned at (x, y): horizontally by `h`, vertically centred
// when `middle`, else with its top at y.
void chartText(cairo_t* cr, const std::string& text, double size, bool bold, ChartArgb color,
               double x, double y, ChartAlign h, bool middle) {
  if (text.empty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is not scaled by the font resolution as points are, so the text keeps its
  // proportion to the fixed margins.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  // The layout took its own copy of the description, so this one can be freed at once.
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  int w = 0, hgt = 0;
  // Measured before drawing, since the box size decides where the text starts: end-aligned at x =
  // 40, a box 25 wide starts at 15.
  pango_layout_get_pixel_size(layout, &w, &hgt);
  double left = x;
  if (h == ChartAlign::center) left -= w / 2.0;
  if (h == ChartAlign::end) left -= w;
  chartSource(cr, color);
  cairo_move_to(cr, left, middle ? y - hgt / 2.0 : y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// The values of the horizontal grid lines from `lo` to `hi` every `interval`; five even
// steps when the interval is no use there.
std::vector<double> chartGridValues(double lo, double hi, double interval) {
  std::vector<double> out;
  if (!(hi >= lo) || !std::isfinite(hi - lo)) return out;
  // A tiny interval over a wide range would ask for a flood of lines. The fallback gives six
  // values with both ends included: 0 to 10 gives 0, 2, 4, 6, 8 and 10.
  if (!(interval > 0) || !std::isfinite(interval) || (hi - lo) / interval > kChartMaxGridLines) {
    for (int k = 0; k <= 5; ++k) out.push_back(lo + (hi - lo) * k / 5);
    return out;
  }
  // Lines stand at multiples of the interval and are not counted from `lo`: a range of 9 to 21
  // with interval 2.4 gives 9.6, 12, 14.4, 16.8 and 19.2.
  const double first = std::ceil(lo / interval) * interval;
  for (int k = 0; k <= kChartMaxGridLines; ++k) {
    const double v = first + k * interval;
    // The small tolerance keeps a last line that rounding has pushed just above `hi`.
    if (v > hi + interval * 1e-9) break;
    // Where the interval is too small to change a double of this size, the next value equals the
    // last one; stopping here avoids drawing the same line again.
    if (!out.empty() && !(v > out.back())) break;
    out.push_back(v);
  }
  return out;
}

void chartHorizontalGrid(cairo_t* cr, const ChartPlot& p, const std::vector<double>& values,
                         double lo, double hi, const ChartInk& ink, int decimals) {
  cairo_set_line_width(cr, 1);
  for (double v : values) {
    const double y = p.y1 - chartFraction(v, lo, hi) * p.height();
    chartSource(cr, ink.grid);
    // Half a unit past a whole number, a line of width 1 fills one row of pixels on an unscaled
    // surface instead of shading two.
    cairo_move_to(cr, p.x0, std::round(y) + 0.5);
    cairo_line_to(cr, p.x1, std::round(y) + 0.5);
    cairo_stroke(cr);
    chartText(cr, chartNumber(v, decimals), kChartAxisFont, false, ink.text, p.x0 - 4, y,
              ChartAlign::end, true);
  }
}

void chartBorder(cairo_t* cr, const ChartPlot& p) {
  chartSource(cr, kChartBorderGrey, kChartBorderOpacity);
  cairo_set_line_width(cr, 1);
  // The rectangle is inset by half the line width, so the stroke stays within the plot.
  cairo_rectangle(cr, p.x0 + 0.5, p.y0 + 0.5, p.width() - 1, p.height() - 1);
  cairo_stroke(cr);
}

// Every how many positions a bottom title is written so that titles do not overlap.
std::size_t chartLabelStep(std::size_t count, double plotWidth) {
  // A plot 360 wide fits 10 titles, so 25 positions get a title every 3. The lower bound of 1
  // keeps a very narrow plot from dividing by zero.
  const double fit = std::max(1.0, std::floor(plotWidth / kChartLabelRoom));
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(count / fit)));
}

}  // namespace

void paintLineChart(cairo_t* cr, double width, double height, const LineChartLayout& layout,
                    const ChartInk& ink) {
  const std::size_t n = layout.ys.size();
  // Besides having nothing to draw, an empty layout would make `n - 1` below wrap around.
  if (n == 0) return;
  const ChartPlot p = chartPlotOf(width, height);
  cairo_save(cr);
  chartHorizontalGrid(cr, p, chartGridValues(layout.minY, layout.maxY, layout.horizontalInterval),
                      layout.minY, layout.maxY, ink, 1);
  const std::size_t step = chartLabelStep(n, p.width());
  // With a single point minX equals maxX, and chartFraction's 0.5 puts that point in the middle of
  // the plot.
  auto xOf = [&](double i) {
    return p.x0 + chartFraction(i, layout.minX, layout.maxX) * p.width();
  };
  auto yOf = [&](double v) {
    return p.y1 - chartFraction(v, layout.minY, layout.maxY) * p.height();
  };
  for (std::size_t i = 0; i < n; i += step) {
    const double x = xOf(static_cast<double>(i));
    chartSource(cr, ink.grid);
    cairo_move_to(cr, std::round(x) + 0.5, p.y0);
    cairo_line_to(cr, std::round(x) + 0.5, p.y1);
    cairo_stroke(cr);
    chartText(cr, bottomLabelAt(layout.labels, static_cast<double>(i)), kChartAxisFont, false,
              ink.text, x, p.y1 + kChartAxisGap, ChartAlign::center, false);
  }
  chartBorder(cr, p);
  // The area below the line, then the line and its dots.
  cairo_move_to(cr, xOf(0), p.y1);
  for (std::size_t i = 0; i < n; ++i)
    cairo_line_to(cr, xOf(static_cast<double>(i)), yOf(layout.ys[i]));
  // Drops to the lower edge under the last point, so that closing the path runs along the bottom
  // of the plot.
  cairo_line_to(cr, xOf(static_cast<double>(n - 1)), p.y1);
  cairo_close_path(cr);
  chartSource(cr, kChartBlue, kChartAreaOpacity);
  cairo_fill(cr);
  // The line needs a path of its own: cairo_fill has used up the area's path, whose sides and
  // bottom edge must not be stroked.
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xOf(static_cast<double>(i)), y = yOf(layout.ys[i]);
    i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
  }
  chartSource(cr, kChartBlue);
  cairo_set_line_width(cr, kChartLineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  for (std::size_t i = 0; i < n; ++i) {
    // Without a new sub-path cairo_arc would join each dot to the one before it with a straight
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, xOf(static_cast<double>(i)), yOf(layout.ys[i]), kChartDotRadius, 0, 2 * M_PI);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

namespace {

struct ChartBarGeometry {
  ChartPlot plot;
  double bottom, top;  // the value axis
  double barWidth;
  std::vector<double> centres;
};

ChartBarGeometry chartBarGeometry(double width, double height, const BarChartLayout& layout) {
  ChartBarGeometry g{chartPlotOf(width, height), 0, layout.top, kChartBarWidth, {}};
  // The bottom starts at 0 and only moves down, so bars of 5 and -3 give an axis from -3, while
  // positive bars alone stand on 0.
  for (double y : layout.ys) g.bottom = std::min(g.bottom, y);
  // A top at or under the bottom (every bar negative) keeps the axis the right way up.
  if (!(g.top > g.bottom)) g.top = g.bottom < 0 ? 0 : g.bottom + 1;
  const std::size_t n = layout.ys.size();
  const double w = g.plot.width();
  if (n == 0) return g;
  // Bars that would cover more than 80% of the plot share that 80%: 20 such bars in a plot 200
  // wide get 160 / 20 = 8 each, which leaves gaps of 40 / 21. They do not get thinner than 1.
  if (n * kChartBarWidth > w * 0.8) g.barWidth = std::max(1.0, w * 0.8 / n);
  // Even space before, between and after the bars.
  const double gap = (w - n * g.barWidth) / (n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    // Bar i has i + 1 gaps and i whole bars to its left; its centre lies half a bar further on.
    g.centres.push_back(g.plot.x0 + gap * (i + 1) + g.barWidth * (i + 0.5));
  }
  return g;
}

}  // namespace

// Finds the bar whose column holds x, at any height inside the plot, so pointing above a short bar
// still hits it. Returns -1 for none, which paintBarChart takes as no tooltip. The size and layout
// must be those the chart was painted with.
int barChartHit(double width, double height, const BarChartLayout& layout, double x, double y) {
  const ChartBarGeometry g = chartBarGeometry(width, height, layout);
  if (y < g.plot.y0 || y > g.plot.y1) return -1;
  for (std::size_t i = 0; i < g.centres.size(); ++i) {
    if (std::fabs(x - g.centres[i]) <= g.barWidth / 2) return static_cast<int>(i);
  }
  return -1;
}

void paintBarChart(cairo_t* cr, double width, double height, const BarChartLayout& layout,
                   const ChartInk& ink, int hoverBar) {
  const std::size_t n = layout.ys.size();
  if (n == 0) return;
  const ChartBarGeometry g = chartBarGeometry(width, height, layout);
  const ChartPlot& p = g.plot;
  cairo_save(cr);
  chartHorizontalGrid(cr, p, chartGridValues(g.bottom, g.top, layout.interval), g.bottom, g.top,
                      ink, 0);
  const std::size_t step = chartLabelStep(n, p.width());
  for (std::size_t i = 0; i < n; i += step) {
    chartText(cr, bottomLabelAt(layout.labels, static_cast<double>(i)), kChartAxisFont, false,
              ink.text, g.centres[i], p.y1 + kChartAxisGap, ChartAlign::center, false);
  }
  chartBorder(cr, p);
  auto yOf = [&](double v) { return p.y1 - chartFraction(v, g.bottom, g.top) * p.height(); };
  const double zero = yOf(0);
  chartSource(cr, kChartBlue);
  for (std::size_t i = 0; i < n; ++i) {
    const double end = std::clamp(yOf(layout.ys[i]), p.y0, p.y1);
    const double left = g.centres[i] - g.barWidth / 2, right = left + g.barWidth;
    // A radius above half the bar's width would make the two corners cross, and one above its
    // length would reach past the zero line. A bar of value 0 gets radius 0 and takes the plain
    // branch.
    const double r = std::min({kChartBarRadius, g.barWidth / 2, std::fabs(zero - end)});
    // The end away from zero has the rounded corners.
    const double dir = end <= zero ? 1 : -1;
    cairo_move_to(cr, left, zero);
    cairo_line_to(cr, left, end + dir * r);
    if (r > 0) {
      // Both control points sit on the corner itself, so the same call rounds it whether the bar
      // goes up or down; `dir` carries the sign.
      cairo_curve_to(cr, left, end, left, end, left + r, end);
      cairo_line_to(cr, right - r, end);
      cairo_curve_to(cr, right, end, right, end, right, end + dir * r);
    } else {
      cairo_line_to(cr, right, end);
    }
    cairo_line_to(cr, right, zero);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  // The tooltip comes after the bars so that it lies on top of them. An index left from a longer
  // chart, such as 7 with five bars now, draws nothing.
  if (hoverBar >= 0 && static_cast<std::size_t>(hoverBar) < n) {
    const std::string tip = barTooltip(layout, static_cast<std::size_t>(hoverBar));
    PangoLayout* text = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, kChartTooltipFont * PANGO_SCALE);
    pango_layout_set_font_description(text, font);
    pango_font_description_free(font);
    pango_layout_set_text(text, tip.data(), static_cast<int>(tip.size()));
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(text, &tw, &th);
    const double boxW = tw + 2 * kChartTooltipPad, boxH = th + 2 * kChartTooltipPad;
    // The upper edge of the bar in either direction: its end when it rises from zero, the zero
    // line when it hangs below.
    const double barTop = std::min(zero, std::clamp(yOf(layout.ys[hoverBar]), p.y0, p.y1));
    // Centred on the bar, then shifted to stay inside the view. The inner maximum matters when the
    // box is wider than the view, because std::clamp needs its lower bound not to exceed the
    // upper.
    const double bx = std::clamp(g.centres[hoverBar] - boxW / 2, 0.0, std::max(0.0, width - boxW));
    const double by = std::max(0.0, barTop - boxH - 4);
    chartSource(cr, kChartTooltipBack);
    cairo_rectangle(cr, bx, by, boxW, boxH);
    cairo_fill(cr);
    chartSource(cr, kChartWhite);
    cairo_move_to(cr, bx + kChartTooltipPad, by + kChartTooltipPad);
    pango_cairo_show_layout(cr, text);
    g_object_unref(text);
  }
  cairo_restore(cr);
}

void paintPieChart(cairo_t* cr, double width, double height,
                   const std::vector<PieSection>& sections) {
  long double positive = 0;
  std::size_t shown = 0;
  for (const auto& s : sections) {
    if (s.value > 0) {
      positive += s.value;
      ++shown;
    }
  }
  const double outer0 = kPieHoleRadius + kPieSectionRadius;
  // The ring shrinks to fit the smaller side but is not enlarged beyond its nominal size in a
  // large view.
  const double scale = std::clamp(std::min(width, height) / (2 * outer0), 0.0, 1.0);
  if (!(positive > 0) || scale <= 0) return;
  const double cx = width / 2, cy = height / 2;
  const double inner = kPieHoleRadius * scale, outer = outer0 * scale;
  // Half a gap, as an angle at each radius.
  const double gapIn = shown > 1 ? std::asin(std::min(1.0, kPieGap / 2 / inner)) : 0;
  // The same gap takes a smaller angle further out, which keeps its width even along the ring. The
  // bound of 1 keeps asin within its domain when the pie is tiny; a lone slice has no neighbour
  // and gets no gap.
  const double gapOut = shown > 1 ? std::asin(std::min(1.0, kPieGap / 2 / outer)) : 0;
  cairo_save(cr);
  // Angle 0 points to the right and cairo's angles grow clockwise on screen by default, so the
  // first slice starts at three o'clock.
  double angle = 0;
  for (const auto& s : sections) {
    if (!(s.value > 0)) continue;
    const double sweep = static_cast<double>(s.value / positive) * 2 * M_PI;
    const double a0 = angle, a1 = angle + sweep;
    // Advanced before the check below, so a slice too thin to draw still takes its place and the
    // later ones do not move.
    angle = a1;
    // With the gaps as wide as the slice the arc's ends would pass each other, and cairo_arc would
    // then go almost all the way round. The inner gap is the larger angle, so testing it covers
    // the outer one.
    if (sweep <= 2 * gapIn) continue;
    chartSource(cr, s.color);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, outer, a0 + gapOut, a1 - gapOut);
    // Runs back along the inner radius; cairo joins the two arcs with a straight edge, and closing
    // the path adds the other.
    cairo_arc_negative(cr, cx, cy, inner, a1 - gapIn, a0 + gapIn);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The title sits halfway across the ring at the slice's middle angle: the first of two equal
    // slices has it at pi / 2, straight below the centre.
    const double mid = (a0 + a1) / 2, r = (inner + outer) / 2;
    chartText(cr, s.title, kPieTitleFont, true, kChartWhite, cx + r * std::cos(mid),
              cy + r * std::sin(mid), ChartAlign::center, true);
  }
  cairo_restore(cr);
}

}  // namespace agent_cards
