#include "features/agent_cards/canvas_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "features/agent_cards/canvas_color.h"

namespace agent_cards {

namespace {

constexpr CanvasArgb kCanvasBlack = 0xFF000000;
constexpr double kCanvasDefaultStrokeWidth = 2;
constexpr std::size_t kCanvasMaxFamilyBytes = 256;
// The numbers a kind reads as positions, sizes, radii or angles.
constexpr std::array<const char*, 14> kCanvasBoundedKeys = {
    "x",  "y",      "x1",    "y1",     "x2",           "y2",         "cx",
    "cy", "radius", "width", "height", "borderRadius", "startAngle", "sweepAngle"};

struct CanvasPaint {
  CanvasArgb color = kCanvasBlack;
  double width = kCanvasDefaultStrokeWidth;
  PaintStyle style = PaintStyle::stroke;
};

struct CanvasPoint {
  double x = 0, y = 0;
};

// An element as paint draws it: its points read once, and for a shape the user-space box
// its geometry keeps to and the half width of its strokes around it.
struct CanvasStep {
  const CanvasElement* element = nullptr;
  std::vector<CanvasPoint> points;
  bool bounded = false;  // false for a text, whose extent only Pango knows
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double halfWidth = 0;
  // How many half widths a miter join of its outline reaches at most (1/sin of half the
  // sharpest corner's angle; infinite where a corner turns right back).
  double miter = 1;
};

// A run of at least this many shapes is drawn in bands on an image surface.
constexpr std::size_t kCanvasBandsFrom = 256;
constexpr int kCanvasBandMinRows = 48;
constexpr unsigned kCanvasMaxBandThreads = 8;
// More bands than threads: a thread the system holds back leaves less for the others to
// wait on.
constexpr int kCanvasBandsPerThread = 2;
// Device pixels kept around a shape's box for antialiasing and curve flattening.
constexpr double kCanvasBandMargin = 2;

void canvasSource(cairo_t* cr, CanvasArgb c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
}

double canvasNumber(const nlohmann::json& props, const char* key, double fallback) {
  auto it = props.find(key);
  return it != props.end() && it->is_number() ? it->get<double>() : fallback;
}

bool canvasFlag(const nlohmann::json& props, const char* key) {
  auto it = props.find(key);
  return it != props.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> canvasText(const nlohmann::json& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool canvasInRange(double v) { return std::isfinite(v) && std::fabs(v) <= kCanvasMaxCoordinate; }

std::vector<CanvasPoint> canvasPoints(const nlohmann::json& props) {
  std::vector<CanvasPoint> out;
  auto it = props.find("points");
  if (it == props.end() || !it->is_array()) return out;
  for (const auto& p : *it) {
    if (p.is_object()) out.push_back({canvasNumber(p, "x", 0), canvasNumber(p, "y", 0)});
  }
  return out;
}

// Whether every bounded number of the element, its points' included, is within range.
bool canvasElementInRange(const CanvasElement& e, const std::vector<CanvasPoint>& points) {
  for (const char* key : kCanvasBoundedKeys) {
    auto it = e.properties.find(key);
    if (it != e.properties.end() && it->is_number() && !canvasInRange(it->get<double>())) {
      return false;
    }
  }
  return std::all_of(points.begin(), points.end(),
                     [](const CanvasPoint& p) { return canvasInRange(p.x) && canvasInRange(p.y); });
}

double canvasWidth(double w) {
  return std::isfinite(w) ? std::clamp(w, 0.0, kCanvasMaxLineWidth) : kCanvasDefaultStrokeWidth;
}

// A quadratic curve from the current point through control `c` to `to`, as cairo's cubic.
void canvasQuadTo(cairo_t* cr, CanvasPoint c, CanvasPoint to) {
  double x0 = 0, y0 = 0;
  cairo_get_current_point(cr, &x0, &y0);
  cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                 to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y), to.x, to.y);
}

void canvasBuildPath(cairo_t* cr, const std::vector<CanvasPoint>& pts, bool close, bool smooth) {
  cairo_move_to(cr, pts[0].x, pts[0].y);
  const std::size_t n = pts.size();
  if (!smooth || n < 3) {
    for (std::size_t i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    if (close) cairo_close_path(cr);
    return;
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    canvasQuadTo(cr, pts[i], {(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2});
  }
  if (close) {
    canvasQuadTo(cr, pts[n - 1], pts[0]);
  } else {
    cairo_line_to(cr, pts[n - 1].x, pts[n - 1].y);
  }
}

void canvasRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The fill pass when the fill colour reads (and `fillAllowed`), then the outline unless
// only the fill colour read.
template <class BuildShape>
void canvasFillAndOutline(cairo_t* cr, const CanvasElement& e, const CanvasPaint& paint,
                          bool fillAllowed, BuildShape build) {
  const auto fill = parseCanvasColor(e.fillColor);
  const auto stroke = parseCanvasColor(e.strokeColor);
  build();
  if (fill && fillAllowed) {
    canvasSource(cr, *fill);
    cairo_fill_preserve(cr);
  }
  if (fill && !stroke) {
    cairo_new_path(cr);
    return;
  }
  canvasSource(cr, stroke.value_or(kCanvasBlack));
  cairo_set_line_width(cr, paint.width);
  cairo_stroke(cr);
}

void canvasPaintElement(cairo_t* cr, const CanvasElement& e, const std::vector<CanvasPoint>& pts) {
  const nlohmann::json& p = e.properties;
  CanvasPaint paint;
  paint.color = parseCanvasColor(e.strokeColor).value_or(kCanvasBlack);
  paint.width = canvasWidth(e.strokeWidth.value_or(kCanvasDefaultStrokeWidth));
  paint.style = e.style.value_or(PaintStyle::stroke);
  if (auto fill = parseCanvasColor(e.fillColor); fill && paint.style == PaintStyle::fill) {
    paint.color = *fill;
  }
  cairo_set_line_width(cr, paint.width);
  canvasSource(cr, paint.color);
  switch (e.type) {
    case DrawType::line:
      cairo_move_to(cr, canvasNumber(p, "x1", 0), canvasNumber(p, "y1", 0));
      cairo_line_to(cr, canvasNumber(p, "x2", 100), canvasNumber(p, "y2", 100));
      cairo_stroke(cr);
      break;
    case DrawType::path:
      if (pts.empty()) break;
      canvasBuildPath(cr, pts, canvasFlag(p, "close"), canvasFlag(p, "smooth"));
      if (paint.style == PaintStyle::fill) {
        cairo_fill(cr);
      } else {
        cairo_stroke(cr);
      }
      break;
    case DrawType::circle: {
      const double r = canvasNumber(p, "radius", 50);
      if (r <= 0) break;
      canvasFillAndOutline(cr, e, paint, true, [&] {
        cairo_new_sub_path(cr);
        cairo_arc(cr, canvasNumber(p, "cx", 150), canvasNumber(p, "cy", 150), r, 0, 2 * M_PI);
      });
      break;
    }
    case DrawType::rect: {
      double x = canvasNumber(p, "x", 50), y = canvasNumber(p, "y", 50);
      double w = canvasNumber(p, "width", 100), h = canvasNumber(p, "height", 80);
      if (w < 0) x += w, w = -w;
      if (h < 0) y += h, h = -h;
      const double r = canvasNumber(p, "borderRadius", 0);
      canvasFillAndOutline(cr, e, paint, true, [&] {
        if (r > 0 && w > 0 && h > 0) {
          canvasRoundedRect(cr, x, y, w, h, r);
        } else {
          cairo_rectangle(cr, x, y, w, h);
        }
      });
      break;
    }
    case DrawType::oval: {
      const double x = canvasNumber(p, "x", 50), y = canvasNumber(p, "y", 50);
      const double w = canvasNumber(p, "width", 150), h = canvasNumber(p, "height", 100);
      if (w == 0 || h == 0) break;  // a flat oval has no inside to scale
      canvasFillAndOutline(cr, e, paint, true, [&] {
        cairo_save(cr);
        cairo_translate(cr, x + w / 2, y + h / 2);
        cairo_scale(cr, std::fabs(w) / 2, std::fabs(h) / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);  // the outline keeps an even width
      });
      break;
    }
    case DrawType::arc: {
      const double cx = canvasNumber(p, "cx", 150), cy = canvasNumber(p, "cy", 150);
      const double r = canvasNumber(p, "radius", 80);
      if (r <= 0) break;
      const double start = canvasNumber(p, "startAngle", 0) * kCanvasPi / 180;
      const double sweep =
          std::clamp(canvasNumber(p, "sweepAngle", 90) * kCanvasPi / 180, -2 * M_PI, 2 * M_PI);
      const bool useCenter = canvasFlag(p, "useCenter");
      canvasFillAndOutline(cr, e, paint, useCenter, [&] {
        cairo_new_path(cr);
        if (useCenter) cairo_move_to(cr, cx, cy);
        if (sweep >= 0) {
          cairo_arc(cr, cx, cy, r, start, start + sweep);
        } else {
          cairo_arc_negative(cr, cx, cy, r, start, start + sweep);
        }
        if (useCenter) cairo_close_path(cr);
      });
      break;
    }
    case DrawType::text: {
      PangoLayout* layout = createCanvasTextLayout(cr, e);
      cairo_move_to(cr, canvasNumber(p, "x", 100), canvasNumber(p, "y", 100));
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
      break;
    }
    case DrawType::point: {
      if (pts.empty()) break;
      cairo_set_line_width(cr, canvasWidth(canvasNumber(p, "pointSize", 4)));
      if (auto c = parseCanvasColor(canvasText(p, "pointColor"))) canvasSource(cr, *c);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      for (const auto& pt : pts) {
        cairo_move_to(cr, pt.x, pt.y);
        cairo_line_to(cr, pt.x, pt.y);
      }
      cairo_stroke(cr);
      break;
    }
    case DrawType::polygon:
      if (pts.size() < 3) break;
      canvasFillAndOutline(cr, e, paint, true, [&] { canvasBuildPath(cr, pts, true, false); });
      break;
  }
}

// The miter ratio of a corner between directions (ax, ay) and (bx, by).
double canvasMiterAt(double ax, double ay, double bx, double by) {
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (!(la > 0) || !(lb > 0)) return INFINITY;
  const double turn = 1 + (ax * bx + ay * by) / (la * lb);  // 1 - cos of the corner's angle
  return turn > 1e-12 ? std::sqrt(2 / turn) : INFINITY;
}

double canvasPolylineMiter(const std::vector<CanvasPoint>& pts, bool closed) {
  const std::size_t n = pts.size();
  double miter = 1;
  for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
    const CanvasPoint& prev = pts[(i + n - 1) % n];
    const CanvasPoint& next = pts[(i + 1) % n];
    miter = std::max(miter, canvasMiterAt(pts[i].x - prev.x, pts[i].y - prev.y, next.x - pts[i].x,
                                          next.y - pts[i].y));
  }
  return miter;
}

void canvasBoxOf(CanvasStep& step, const std::vector<CanvasPoint>& pts) {
  step.x0 = step.x1 = pts[0].x;
  step.y0 = step.y1 = pts[0].y;
  for (const auto& p : pts) {
    step.x0 = std::min(step.x0, p.x), step.x1 = std::max(step.x1, p.x);
    step.y0 = std::min(step.y0, p.y), step.y1 = std::max(step.y1, p.y);
  }
}

// The box of an element's geometry, from the same numbers and defaults as its drawing
// (a smooth path's curves stay inside the box of its points).
void canvasBoundStep(CanvasStep& step) {
  const CanvasElement& e = *step.element;
  const nlohmann::json& p = e.properties;
  step.halfWidth = canvasWidth(e.strokeWidth.value_or(kCanvasDefaultStrokeWidth)) / 2;
  step.bounded = true;
  auto around = [&](double cx, double cy, double r) {
    step.x0 = cx - r, step.x1 = cx + r, step.y0 = cy - r, step.y1 = cy + r;
  };
  switch (e.type) {
    case DrawType::line: {
      const double x1 = canvasNumber(p, "x1", 0), y1 = canvasNumber(p, "y1", 0);
      const double x2 = canvasNumber(p, "x2", 100), y2 = canvasNumber(p, "y2", 100);
      step.x0 = std::min(x1, x2), step.x1 = std::max(x1, x2);
      step.y0 = std::min(y1, y2), step.y1 = std::max(y1, y2);
      break;
    }
    case DrawType::circle:
      around(canvasNumber(p, "cx", 150), canvasNumber(p, "cy", 150),
             std::fabs(canvasNumber(p, "radius", 50)));
      break;
    case DrawType::arc: {
      around(canvasNumber(p, "cx", 150), canvasNumber(p, "cy", 150),
             std::fabs(canvasNumber(p, "radius", 80)));
      // A wedge has right angles at the arc's ends and the sweep at the centre.
      const double sweep = std::fabs(canvasNumber(p, "sweepAngle", 90) * kCanvasPi / 180);
      const double atCentre = std::sin(std::min(sweep, 2 * M_PI) / 2);
      if (canvasFlag(p, "useCenter")) step.miter = atCentre > 1e-6 ? 1 / atCentre : INFINITY;
      step.miter = std::max(step.miter, M_SQRT2);
      break;
    }
    case DrawType::rect:
    case DrawType::oval: {
      const bool rect = e.type == DrawType::rect;
      const double x = canvasNumber(p, "x", 50), y = canvasNumber(p, "y", 50);
      const double w = canvasNumber(p, "width", rect ? 100 : 150);
      const double h = canvasNumber(p, "height", rect ? 80 : 100);
      step.x0 = std::min(x, x + w), step.x1 = std::max(x, x + w);
      step.y0 = std::min(y, y + h), step.y1 = std::max(y, y + h);
      if (rect) step.miter = w == 0 || h == 0 ? INFINITY : M_SQRT2;  // a flat one turns back
      break;
    }
    case DrawType::path:
    case DrawType::polygon:
    case DrawType::point:
      if (step.points.empty()) {
        step.x0 = step.x1 = step.y0 = step.y1 = 0;
      } else {
        canvasBoxOf(step, step.points);
      }
      if (e.type == DrawType::point) {
        step.halfWidth = canvasWidth(canvasNumber(p, "pointSize", 4)) / 2;
      } else if (e.type == DrawType::path && canvasFlag(p, "smooth") && step.points.size() >= 3) {
        step.miter = INFINITY;  // a curve may turn back within itself
      } else if (!step.points.empty()) {
        step.miter =
            canvasPolylineMiter(step.points, e.type == DrawType::polygon || canvasFlag(p, "close"));
      }
      break;
    case DrawType::text:
      step.bounded = false;
      break;
  }
}

void canvasPaintSteps(cairo_t* cr, const std::vector<CanvasStep>& steps, std::size_t begin,
                      std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    cairo_save(cr);
    canvasPaintElement(cr, *steps[i].element, steps[i].points);
    cairo_restore(cr);
  }
}

// An image surface that bands of rows can be drawn into at once: its memory, its device
// transform, the context's matrix, clip and drawing state, and the rows the clip leaves.
struct CanvasBandTarget {
  cairo_surface_t* surface = nullptr;
  unsigned char* data = nullptr;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  int width = 0, stride = 0;
  double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  cairo_matrix_t matrix{};
  std::vector<cairo_rectangle_t> clip;  // user space; none: nothing is visible
  int rowBegin = 0, rowEnd = 0;
  cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
  double tolerance = 0.1;
  cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miterLimit = 10;
  std::vector<double> dashes;
  double dashOffset = 0;
  cairo_operator_t op = CAIRO_OPERATOR_OVER;

  void toSurface(double& x, double& y) const {
    cairo_matrix_transform_point(&matrix, &x, &y);
    x = x * scaleX + offsetX;
    y = y * scaleY + offsetY;
  }
  // The surface rows the user-space box reaches.
  std::pair<double, double> rowsOf(double x0, double y0, double x1, double y1) const {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : {x0, x1}) {
      for (double y : {y0, y1}) {
        double cx = x, cy = y;
        toSurface(cx, cy);
        lo = std::min(lo, cy), hi = std::max(hi, cy);
        if (!std::isfinite(cy)) return {-INFINITY, INFINITY};  // every row, to be safe
      }
    }
    return {lo, hi};
  }
};

// The band target of `cr`, when it draws onto image memory through a clip of one rectangle.
std::optional<CanvasBandTarget> canvasBandTarget(cairo_t* cr) {
  CanvasBandTarget t;
  t.surface = cairo_get_group_target(cr);
  if (cairo_surface_get_type(t.surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  t.format = cairo_image_surface_get_format(t.surface);
  if (t.format != CAIRO_FORMAT_ARGB32 && t.format != CAIRO_FORMAT_RGB24) return std::nullopt;
  t.data = cairo_image_surface_get_data(t.surface);
  t.width = cairo_image_surface_get_width(t.surface);
  t.stride = cairo_image_surface_get_stride(t.surface);
  const int height = cairo_image_surface_get_height(t.surface);
  if (!t.data || t.width <= 0 || height <= 0) return std::nullopt;
  cairo_surface_get_device_scale(t.surface, &t.scaleX, &t.scaleY);
  cairo_surface_get_device_offset(t.surface, &t.offsetX, &t.offsetY);
  cairo_get_matrix(cr, &t.matrix);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  // A clip of several rectangles cuts shapes' edges where a band's would not, and their
  // antialiasing there comes out a shade different: such a paint is not split.
  const bool representable = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1;
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; representable && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    t.clip.push_back(r);
    const auto [top, bottom] = t.rowsOf(r.x, r.y, r.x + r.width, r.y + r.height);
    lo = std::min(lo, top), hi = std::max(hi, bottom);
  }
  cairo_rectangle_list_destroy(list);
  if (!representable) return std::nullopt;
  if (!t.clip.empty() && std::isfinite(lo) && std::isfinite(hi)) {
    t.rowBegin = static_cast<int>(std::clamp(std::floor(lo), 0.0, static_cast<double>(height)));
    t.rowEnd = static_cast<int>(std::clamp(std::ceil(hi), 0.0, static_cast<double>(height)));
  }
  t.antialias = cairo_get_antialias(cr);
  t.tolerance = cairo_get_tolerance(cr);
  t.fillRule = cairo_get_fill_rule(cr);
  t.cap = cairo_get_line_cap(cr);
  t.join = cairo_get_line_join(cr);
  t.miterLimit = cairo_get_miter_limit(cr);
  t.dashes.resize(static_cast<std::size_t>(cairo_get_dash_count(cr)));
  cairo_get_dash(cr, t.dashes.data(), &t.dashOffset);
  t.op = cairo_get_operator(cr);
  return t;
}

// Draws the steps that reach surface rows [row0, row1) into those rows alone.
bool canvasPaintBand(const CanvasBandTarget& t, const std::vector<CanvasStep>& steps,
                     const std::vector<std::pair<double, double>>& rows, std::size_t begin,
                     int row0, int row1) {
  cairo_surface_t* band =
      cairo_image_surface_create_for_data(t.data + static_cast<std::ptrdiff_t>(row0) * t.stride,
                                          t.format, t.width, row1 - row0, t.stride);
  cairo_surface_set_device_scale(band, t.scaleX, t.scaleY);
  cairo_surface_set_device_offset(band, t.offsetX, t.offsetY - row0);
  cairo_t* cr = cairo_create(band);
  cairo_set_matrix(cr, &t.matrix);
  for (const auto& r : t.clip) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  cairo_set_antialias(cr, t.antialias);
  cairo_set_tolerance(cr, t.tolerance);
  cairo_set_fill_rule(cr, t.fillRule);
  cairo_set_line_cap(cr, t.cap);
  cairo_set_line_join(cr, t.join);
  cairo_set_miter_limit(cr, t.miterLimit);
  cairo_set_dash(cr, t.dashes.data(), static_cast<int>(t.dashes.size()), t.dashOffset);
  cairo_set_operator(cr, t.op);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].second < row0 || rows[i].first >= row1) continue;
    canvasPaintSteps(cr, steps, begin + i, begin + i + 1);
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(band);
  return ok;
}

enum class CanvasBands { drawn, failed, notSplit };

// Draws steps [begin, end), all shapes, in bands of the target's rows on several threads.
CanvasBands canvasPaintBands(const CanvasBandTarget& t, const std::vector<CanvasStep>& steps,
                             std::size_t begin, std::size_t end) {
  const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, kCanvasMaxBandThreads);
  const int rowCount = t.rowEnd - t.rowBegin;
  const int bandCount =
      std::min(static_cast<int>(threads) * kCanvasBandsPerThread, rowCount / kCanvasBandMinRows);
  if (rowCount <= 0) return CanvasBands::drawn;  // the clip leaves nothing to draw on
  if (bandCount < 2) return CanvasBands::notSplit;
  // Each shape's rows: its box, the reach of its strokes (caps up to 1.5 half widths, miter
  // joins up to the limit), a margin.
  const bool miters = t.join == CAIRO_LINE_JOIN_MITER;
  std::vector<std::pair<double, double>> rows;
  std::vector<int> perRow(static_cast<std::size_t>(rowCount), 0);
  rows.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const CanvasStep& s = steps[i];
    const double reach =
        s.halfWidth * std::max(1.5, miters ? std::min(s.miter, t.miterLimit) : 1.0);
    auto [top, bottom] = t.rowsOf(s.x0 - reach, s.y0 - reach, s.x1 + reach, s.y1 + reach);
    rows.emplace_back(top - kCanvasBandMargin, bottom + kCanvasBandMargin);
    const double middle = std::clamp((top + bottom) / 2 - t.rowBegin, 0.0, rowCount - 1.0);
    ++perRow[static_cast<std::size_t>(std::isfinite(middle) ? middle : 0)];
  }
  // Bands of about as many shapes each.
  std::vector<int> cuts{t.rowBegin};
  const std::size_t total = end - begin;
  std::size_t seen = 0;
  for (int r = 0; r < rowCount && static_cast<int>(cuts.size()) < bandCount; ++r) {
    seen += static_cast<std::size_t>(perRow[static_cast<std::size_t>(r)]);
    if (seen * static_cast<std::size_t>(bandCount) >= total * cuts.size()) {
      cuts.push_back(t.rowBegin + r + 1);
    }
  }
  cuts.push_back(t.rowEnd);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const int bands = static_cast<int>(cuts.size()) - 1;
  cairo_surface_flush(t.surface);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (int b = next++; b < bands; b = next++) {
      if (!canvasPaintBand(t, steps, rows, begin, cuts[b], cuts[b + 1])) failed = true;
    }
  };
  std::vector<std::thread> workers;
  try {
    for (int k = 1; k < bands && k < static_cast<int>(threads); ++k) {
      workers.emplace_back(work);
    }
  } catch (const std::system_error&) {
    // No more threads to be had: this one draws the rest.
  }
  work();
  for (auto& w : workers) w.join();
  cairo_surface_mark_dirty(t.surface);
  return failed ? CanvasBands::failed : CanvasBands::drawn;
}

}  // namespace

// Worked out at the first paint, so that a painter made only for the repaint test costs
// no more than holding its canvas definition; shared by the painter's copies.
struct CanvasElementPainter::Plan {
  std::once_flag once;
  std::vector<CanvasStep> steps;  // the elements drawn, in order, up to the point budget
};

double canvasSide(double side) {
  return std::isfinite(side) ? std::clamp(side, 0.0, kCanvasMaxSide) : 0;
}

int canvasFontWeight(const std::optional<std::string>& weight) {
  if (!weight) return 400;
  if (*weight == "bold") return 700;
  int value = 0;
  const char* begin = weight->data();
  const char* end = begin + weight->size();
  auto [rest, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || rest != end || value < 100 || value > 900 || value % 100 != 0) {
    return 400;
  }
  return value;
}

PangoLayout* createCanvasTextLayout(cairo_t* cr, const CanvasElement& element) {
  const nlohmann::json& p = element.properties;
  std::string text = canvasText(p, "text").value_or("Text");
  if (text.size() > kCanvasMaxTextBytes) {
    std::size_t cut = kCanvasMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  pango_layout_set_auto_dir(layout, FALSE);  // one left-to-right paragraph
  PangoFontDescription* font = pango_font_description_new();
  if (auto family = canvasText(p, "fontFamily")) {
    pango_font_description_set_family(font, family->substr(0, kCanvasMaxFamilyBytes).c_str());
  }
  double size = canvasNumber(p, "fontSize", 16);
  size = std::isfinite(size) ? std::clamp(size, kCanvasMinFontSize, kCanvasMaxFontSize) : 16;
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(
      font, static_cast<PangoWeight>(canvasFontWeight(canvasText(p, "fontWeight"))));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  canvasSource(cr, parseCanvasColor(canvasText(p, "color")).value_or(kCanvasBlack));
  return layout;
}

CanvasElementPainter::CanvasElementPainter(std::shared_ptr<const CanvasSpec> spec)
    : spec_(spec ? std::move(spec) : std::make_shared<const CanvasSpec>()),
      plan_(std::make_shared<Plan>()) {}

void CanvasElementPainter::paint(cairo_t* cr) const {
  std::call_once(plan_->once, [this] {
    std::size_t pointsLeft = kCanvasMaxPoints;
    for (const CanvasElement& e : spec_->elements) {
      const bool listed =
          e.type == DrawType::path || e.type == DrawType::point || e.type == DrawType::polygon;
      CanvasStep step;
      step.element = &e;
      if (listed) step.points = canvasPoints(e.properties);
      if (step.points.size() > pointsLeft) break;
      pointsLeft -= step.points.size();
      if (!canvasElementInRange(e, step.points)) continue;
      canvasBoundStep(step);
      plan_->steps.push_back(std::move(step));
    }
  });
  const std::vector<CanvasStep>& steps = plan_->steps;
  std::optional<CanvasBandTarget> target;
  bool targetRead = false;
  for (std::size_t i = 0; i < steps.size();) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    std::size_t end = i;
    while (end < steps.size() && steps[end].bounded) ++end;
    if (end - i >= kCanvasBandsFrom) {
      if (!targetRead) target = canvasBandTarget(cr), targetRead = true;
      const CanvasBands bands =
          target ? canvasPaintBands(*target, steps, i, end) : CanvasBands::notSplit;
      if (bands == CanvasBands::failed) return;
      if (bands == CanvasBands::drawn) {
        i = end;
        continue;
      }
    }
    end = std::max(end, i + 1);  // a text, or a run too short to split
    canvasPaintSteps(cr, steps, i, end);
    i = end;
  }
}

bool CanvasElementPainter::shouldRepaint(const CanvasElementPainter& previous) const {
  return !(*spec_ == *previous.spec_);
}

}  // namespace agent_cards
