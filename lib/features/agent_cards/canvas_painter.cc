#include "features/agent_cards/canvas_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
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

struct CanvasPoint {
  double x = 0, y = 0;
};

// One pass of a shape: filled or outlined in one colour. `pixel` is that colour as cairo
// writes it into ARGB32 memory (premultiplied).
struct CanvasPass {
  bool fill = false;
  CanvasArgb color = kCanvasBlack;
  std::uint32_t pixel = 0;
  // The pixel at each coverage 0 .. 255, as it blends over what is there (a table of the
  // painter's plan).
  const std::array<std::uint32_t, 256>* atCoverage = nullptr;
};

// An element as paint draws it, read from the canvas definition once: its geometry with the
// defaults applied, its passes in order, and for a shape the user-space box its geometry
// keeps to and the half width of its strokes around it.
struct CanvasStep {
  const CanvasElement* element = nullptr;
  DrawType type = DrawType::line;
  // The positions the kind draws from (a line's two ends, a centre, a corner, the points).
  std::vector<CanvasPoint> at;
  // Sizes, in the kind's order: circle radius; rect width, height, corner radius; oval width,
  // height; arc radius, start, sweep (radians); point size.
  std::array<double, 3> size{};
  bool close = false, smooth = false, useCenter = false;
  double lineWidth = kCanvasDefaultStrokeWidth;
  bool roundCap = false;
  std::array<CanvasPass, 2> passes{};
  int passCount = 0;
  // The geometry and passes apart from where the shape stands: shapes with equal keys
  // differ only by a move of their first position.
  std::string shapeKey;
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
// A shape drawn as a coverage stamp is at most this many device pixels on a side, and the
// stamps of one paint hold at most this many pixels.
constexpr int kCanvasStampMaxSide = 256;
constexpr std::size_t kCanvasStampMaxPixels = 16u << 20;
constexpr std::size_t kCanvasStampPixelsPerShape = 2000;

void canvasSource(cairo_t* cr, CanvasArgb c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
}

// The colour as cairo stores it in an ARGB32 pixel, read back from cairo itself.
std::uint32_t canvasPixel(CanvasArgb c) {
  std::uint32_t pixel = 0;
  cairo_surface_t* one = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(&pixel), CAIRO_FORMAT_ARGB32, 1, 1, 4);
  cairo_t* cr = cairo_create(one);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  canvasSource(cr, c);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_finish(one);
  cairo_surface_destroy(one);
  return pixel;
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

void canvasAddPass(CanvasStep& step, bool fill, CanvasArgb color) {
  step.passes[static_cast<std::size_t>(step.passCount++)] = {fill, color, 0};
}

// The fill pass when the fill colour reads (and `fillAllowed`), then the outline unless
// only the fill colour read.
void canvasFillAndOutline(CanvasStep& step, bool fillAllowed) {
  const CanvasElement& e = *step.element;
  const auto fill = parseCanvasColor(e.fillColor);
  const auto stroke = parseCanvasColor(e.strokeColor);
  if (fill && fillAllowed) canvasAddPass(step, true, *fill);
  if (fill && !stroke) return;
  canvasAddPass(step, false, stroke.value_or(kCanvasBlack));
}

// Reads the element's geometry and passes into `step` (no passes: nothing to draw).
void canvasReadStep(CanvasStep& step, std::vector<CanvasPoint> points) {
  const CanvasElement& e = *step.element;
  const nlohmann::json& p = e.properties;
  step.type = e.type;
  CanvasArgb color = parseCanvasColor(e.strokeColor).value_or(kCanvasBlack);
  const PaintStyle style = e.style.value_or(PaintStyle::stroke);
  if (auto fill = parseCanvasColor(e.fillColor); fill && style == PaintStyle::fill) color = *fill;
  step.lineWidth = canvasWidth(e.strokeWidth.value_or(kCanvasDefaultStrokeWidth));
  switch (e.type) {
    case DrawType::line:
      step.at = {{canvasNumber(p, "x1", 0), canvasNumber(p, "y1", 0)},
                 {canvasNumber(p, "x2", 100), canvasNumber(p, "y2", 100)}};
      canvasAddPass(step, false, color);
      break;
    case DrawType::path:
      if (points.empty()) break;
      step.at = std::move(points);
      step.close = canvasFlag(p, "close");
      step.smooth = canvasFlag(p, "smooth");
      canvasAddPass(step, style == PaintStyle::fill, color);
      break;
    case DrawType::circle:
      step.size[0] = canvasNumber(p, "radius", 50);
      if (step.size[0] <= 0) break;
      step.at = {{canvasNumber(p, "cx", 150), canvasNumber(p, "cy", 150)}};
      canvasFillAndOutline(step, true);
      break;
    case DrawType::rect: {
      double x = canvasNumber(p, "x", 50), y = canvasNumber(p, "y", 50);
      double w = canvasNumber(p, "width", 100), h = canvasNumber(p, "height", 80);
      if (w < 0) x += w, w = -w;
      if (h < 0) y += h, h = -h;
      step.at = {{x, y}};
      step.size = {w, h, canvasNumber(p, "borderRadius", 0)};
      canvasFillAndOutline(step, true);
      break;
    }
    case DrawType::oval:
      step.size = {canvasNumber(p, "width", 150), canvasNumber(p, "height", 100), 0};
      if (step.size[0] == 0 || step.size[1] == 0) break;  // a flat oval has no inside to scale
      step.at = {{canvasNumber(p, "x", 50), canvasNumber(p, "y", 50)}};
      canvasFillAndOutline(step, true);
      break;
    case DrawType::arc:
      step.size[0] = canvasNumber(p, "radius", 80);
      if (step.size[0] <= 0) break;
      step.at = {{canvasNumber(p, "cx", 150), canvasNumber(p, "cy", 150)}};
      step.size[1] = canvasNumber(p, "startAngle", 0) * kCanvasPi / 180;
      step.size[2] =
          std::clamp(canvasNumber(p, "sweepAngle", 90) * kCanvasPi / 180, -2 * M_PI, 2 * M_PI);
      step.useCenter = canvasFlag(p, "useCenter");
      canvasFillAndOutline(step, step.useCenter);
      break;
    case DrawType::text:
      break;
    case DrawType::point:
      if (points.empty()) break;
      step.at = std::move(points);
      step.lineWidth = canvasWidth(canvasNumber(p, "pointSize", 4));
      step.roundCap = true;
      if (auto c = parseCanvasColor(canvasText(p, "pointColor"))) color = *c;
      canvasAddPass(step, false, color);
      break;
    case DrawType::polygon:
      if (points.size() < 3) break;
      step.at = std::move(points);
      canvasFillAndOutline(step, true);
      break;
  }
}

// The current path of the step's shape.
void canvasBuildShape(cairo_t* cr, const CanvasStep& s) {
  const CanvasPoint c = s.at.empty() ? CanvasPoint{} : s.at[0];
  switch (s.type) {
    case DrawType::line:
      cairo_move_to(cr, s.at[0].x, s.at[0].y);
      cairo_line_to(cr, s.at[1].x, s.at[1].y);
      break;
    case DrawType::path:
      canvasBuildPath(cr, s.at, s.close, s.smooth);
      break;
    case DrawType::circle:
      cairo_new_sub_path(cr);
      cairo_arc(cr, c.x, c.y, s.size[0], 0, 2 * M_PI);
      break;
    case DrawType::rect:
      if (s.size[2] > 0 && s.size[0] > 0 && s.size[1] > 0) {
        canvasRoundedRect(cr, c.x, c.y, s.size[0], s.size[1], s.size[2]);
      } else {
        cairo_rectangle(cr, c.x, c.y, s.size[0], s.size[1]);
      }
      break;
    case DrawType::oval:
      cairo_save(cr);
      cairo_translate(cr, c.x + s.size[0] / 2, c.y + s.size[1] / 2);
      cairo_scale(cr, std::fabs(s.size[0]) / 2, std::fabs(s.size[1]) / 2);
      cairo_new_sub_path(cr);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);  // the outline keeps an even width
      break;
    case DrawType::arc:
      cairo_new_path(cr);
      if (s.useCenter) cairo_move_to(cr, c.x, c.y);
      if (s.size[2] >= 0) {
        cairo_arc(cr, c.x, c.y, s.size[0], s.size[1], s.size[1] + s.size[2]);
      } else {
        cairo_arc_negative(cr, c.x, c.y, s.size[0], s.size[1], s.size[1] + s.size[2]);
      }
      if (s.useCenter) cairo_close_path(cr);
      break;
    case DrawType::point:
      for (const auto& pt : s.at) {
        cairo_move_to(cr, pt.x, pt.y);
        cairo_line_to(cr, pt.x, pt.y);
      }
      break;
    case DrawType::polygon:
      canvasBuildPath(cr, s.at, true, false);
      break;
    case DrawType::text:
      break;
  }
}

void canvasPaintStep(cairo_t* cr, const CanvasStep& s) {
  if (s.type == DrawType::text) {
    const nlohmann::json& p = s.element->properties;
    PangoLayout* layout = createCanvasTextLayout(cr, *s.element);
    cairo_move_to(cr, canvasNumber(p, "x", 100), canvasNumber(p, "y", 100));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return;
  }
  cairo_set_line_width(cr, s.lineWidth);
  if (s.roundCap) cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  canvasBuildShape(cr, s);
  for (int i = 0; i < s.passCount; ++i) {
    const CanvasPass& pass = s.passes[static_cast<std::size_t>(i)];
    canvasSource(cr, pass.color);
    if (pass.fill) {
      cairo_fill_preserve(cr);
    } else {
      cairo_stroke_preserve(cr);
    }
  }
  cairo_new_path(cr);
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

// The box of a shape's geometry (a smooth path's curves stay inside the box of its points).
void canvasBoundStep(CanvasStep& step) {
  step.halfWidth = step.lineWidth / 2;
  step.bounded = true;
  const CanvasPoint c = step.at[0];
  auto around = [&](double r) {
    step.x0 = c.x - r, step.x1 = c.x + r, step.y0 = c.y - r, step.y1 = c.y + r;
  };
  switch (step.type) {
    case DrawType::circle:
      around(step.size[0]);
      break;
    case DrawType::arc: {
      around(step.size[0]);
      // A wedge has right angles at the arc's ends and the sweep at the centre.
      const double atCentre = std::sin(std::fabs(step.size[2]) / 2);
      if (step.useCenter) step.miter = atCentre > 1e-6 ? 1 / atCentre : INFINITY;
      step.miter = std::max(step.miter, M_SQRT2);
      break;
    }
    case DrawType::rect:
    case DrawType::oval: {
      const double w = step.size[0], h = step.size[1];
      step.x0 = std::min(c.x, c.x + w), step.x1 = std::max(c.x, c.x + w);
      step.y0 = std::min(c.y, c.y + h), step.y1 = std::max(c.y, c.y + h);
      if (step.type == DrawType::rect) {
        step.miter = w == 0 || h == 0 ? INFINITY : M_SQRT2;  // a flat one turns back
      }
      break;
    }
    case DrawType::line:
    case DrawType::path:
    case DrawType::polygon:
    case DrawType::point:
      canvasBoxOf(step, step.at);
      if (step.type == DrawType::point) break;
      if (step.type == DrawType::path && step.smooth && step.at.size() >= 3) {
        step.miter = INFINITY;  // a curve may turn back within itself
      } else if (step.type != DrawType::line) {
        step.miter = canvasPolylineMiter(step.at, step.type == DrawType::polygon || step.close);
      }
      break;
    case DrawType::text:
      step.bounded = false;
      break;
  }
}

template <class T>
void canvasKeyAppend(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void canvasKeyOf(CanvasStep& step) {
  std::string& key = step.shapeKey;
  canvasKeyAppend(key, static_cast<int>(step.type));
  canvasKeyAppend(key, step.lineWidth);
  canvasKeyAppend(key, (step.close ? 1 : 0) | (step.smooth ? 2 : 0) | (step.useCenter ? 4 : 0));
  for (int i = 0; i < step.passCount; ++i) {
    canvasKeyAppend(key, step.passes[static_cast<std::size_t>(i)].fill);
  }
  canvasKeyAppend(key, step.size);
  const CanvasPoint origin = step.at[0];
  for (const auto& p : step.at) {
    canvasKeyAppend(key, p.x - origin.x);
    canvasKeyAppend(key, p.y - origin.y);
  }
}

void canvasPaintSteps(cairo_t* cr, const std::vector<CanvasStep>& steps, std::size_t begin,
                      std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    cairo_save(cr);
    canvasPaintStep(cr, steps[i]);
    cairo_restore(cr);
  }
}

// An image surface that bands of rows can be drawn into at once: its memory, its device
// transform, the context's matrix, clip and drawing state, and the rows the clip leaves.
struct CanvasBandTarget {
  cairo_surface_t* surface = nullptr;
  unsigned char* data = nullptr;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  int width = 0, height = 0, stride = 0;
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
  // Whether repeated shapes may be drawn as coverage stamps: no rotation or shear, plain
  // antialiased drawing over ARGB32 memory through a clip of whole device pixels
  // [clipX0, clipX1) x [clipY0, clipY1).
  bool stamps = false;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;

  void toSurface(double& x, double& y) const {
    cairo_matrix_transform_point(&matrix, &x, &y);
    x = x * scaleX + offsetX;
    y = y * scaleY + offsetY;
  }
  // The surface box the user-space box reaches: x0, y0, x1, y1 (all infinite when a
  // corner is not finite, to be safe).
  std::array<double, 4> boxOf(double x0, double y0, double x1, double y1) const {
    std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : {x0, x1}) {
      for (double y : {y0, y1}) {
        double cx = x, cy = y;
        toSurface(cx, cy);
        if (!std::isfinite(cx) || !std::isfinite(cy))
          return {-INFINITY, -INFINITY, INFINITY, INFINITY};
        box = {std::min(box[0], cx), std::min(box[1], cy), std::max(box[2], cx),
               std::max(box[3], cy)};
      }
    }
    return box;
  }
  // The surface rows the user-space box reaches.
  std::pair<double, double> rowsOf(double x0, double y0, double x1, double y1) const {
    const auto box = boxOf(x0, y0, x1, y1);
    return {box[1], box[3]};
  }
  // Applies the caller's drawing state to a context of a band or a stamp.
  void applyState(cairo_t* cr) const {
    cairo_set_matrix(cr, &matrix);
    cairo_set_antialias(cr, antialias);
    cairo_set_tolerance(cr, tolerance);
    cairo_set_fill_rule(cr, fillRule);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_set_miter_limit(cr, miterLimit);
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), dashOffset);
    cairo_set_operator(cr, op);
  }
};

bool canvasWholePixel(double v) {
  return std::isfinite(v) && std::fabs(v) < 1e7 && std::floor(v) == v;
}

// The band target of `cr`, when it draws onto image memory through a clip of one rectangle.
std::optional<CanvasBandTarget> canvasBandTarget(cairo_t* cr) {
  CanvasBandTarget t;
  t.surface = cairo_get_group_target(cr);
  if (cairo_surface_get_type(t.surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  t.format = cairo_image_surface_get_format(t.surface);
  if (t.format != CAIRO_FORMAT_ARGB32 && t.format != CAIRO_FORMAT_RGB24) return std::nullopt;
  t.data = cairo_image_surface_get_data(t.surface);
  t.width = cairo_image_surface_get_width(t.surface);
  t.height = cairo_image_surface_get_height(t.surface);
  t.stride = cairo_image_surface_get_stride(t.surface);
  if (!t.data || t.width <= 0 || t.height <= 0) return std::nullopt;
  cairo_surface_get_device_scale(t.surface, &t.scaleX, &t.scaleY);
  cairo_surface_get_device_offset(t.surface, &t.offsetX, &t.offsetY);
  cairo_get_matrix(cr, &t.matrix);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  // A clip of several rectangles cuts shapes' edges where a band's would not, and their
  // antialiasing there comes out a shade different: such a paint is not split.
  const bool representable = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1;
  double lo = INFINITY, hi = -INFINITY;
  std::array<double, 4> clipBox{};
  for (int i = 0; representable && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    t.clip.push_back(r);
    clipBox = t.boxOf(r.x, r.y, r.x + r.width, r.y + r.height);
    lo = std::min(lo, clipBox[1]), hi = std::max(hi, clipBox[3]);
  }
  cairo_rectangle_list_destroy(list);
  if (!representable) return std::nullopt;
  if (!t.clip.empty() && std::isfinite(lo) && std::isfinite(hi)) {
    t.rowBegin = static_cast<int>(std::clamp(std::floor(lo), 0.0, static_cast<double>(t.height)));
    t.rowEnd = static_cast<int>(std::clamp(std::ceil(hi), 0.0, static_cast<double>(t.height)));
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
  t.stamps = t.format == CAIRO_FORMAT_ARGB32 && t.op == CAIRO_OPERATOR_OVER &&
             t.antialias == CAIRO_ANTIALIAS_DEFAULT && t.dashes.empty() && t.matrix.xy == 0 &&
             t.matrix.yx == 0 && t.clip.size() == 1 &&
             std::all_of(clipBox.begin(), clipBox.end(), canvasWholePixel);
  if (t.stamps) {
    t.clipX0 = static_cast<int>(std::clamp(clipBox[0], 0.0, static_cast<double>(t.width)));
    t.clipX1 = static_cast<int>(std::clamp(clipBox[2], 0.0, static_cast<double>(t.width)));
    t.clipY0 = static_cast<int>(std::clamp(clipBox[1], 0.0, static_cast<double>(t.height)));
    t.clipY1 = static_cast<int>(std::clamp(clipBox[3], 0.0, static_cast<double>(t.height)));
  }
  return t;
}

// The coverage of one pass of a shape, in device pixels, drawn once by cairo and then
// composited wherever the same shape stands a whole number of device pixels away: the
// pixels come out as cairo's own drawing of each copy.
struct CanvasStamp {
  int width = 0, height = 0;
  int originX = 0, originY = 0;  // its top-left corner, from the shape's anchor pixel
  std::array<std::vector<std::uint8_t>, 2> coverage;  // per pass, width x height
  // Per pass and row, the columns [first, last) outside which the coverage is 0.
  std::array<std::vector<std::pair<int, int>>, 2> spans;
};

// Where a stamped step goes: its stamp and the surface pixel of its stamp's top-left corner.
struct CanvasStampUse {
  int stamp = -1;  // -1: drawn by cairo
  long x = 0, y = 0;
};

// Premultiplied ARGB arithmetic per channel pair, rounded as cairo's opaque fills do...
inline std::uint32_t canvasMulCairo(std::uint32_t x, std::uint32_t a) {
  const std::uint32_t t = (x & 0xFF00FF) * a + 0x7F007F;
  return ((t + ((t >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
}
// ... and as pixman's blending does.
inline std::uint32_t canvasMulPixman(std::uint32_t x, std::uint32_t a) {
  const std::uint32_t t = (x & 0xFF00FF) * a + 0x800080;
  return ((t + ((t >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
}
inline std::uint32_t canvasAddSaturated(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a + b;
  t |= 0x1000100 - ((t >> 8) & 0xFF00FF);
  return t & 0xFF00FF;
}
inline std::uint32_t canvasMul4(std::uint32_t x, std::uint32_t a) {
  return canvasMulPixman(x, a) | canvasMulPixman(x >> 8, a) << 8;
}
// A translucent colour over a pixel: pixman's OVER.
inline std::uint32_t canvasOver(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t back = 255 - (src >> 24);
  return canvasAddSaturated(src & 0xFF00FF, canvasMulPixman(dst, back)) |
         canvasAddSaturated((src >> 8) & 0xFF00FF, canvasMulPixman(dst >> 8, back)) << 8;
}

// Composites the stamp's passes of `step` at (x, y) into rows [row0, row1) of the target.
void canvasCompositeStamp(const CanvasBandTarget& t, const CanvasStep& step,
                          const CanvasStamp& stamp, long x, long y, int row0, int row1) {
  const long top = std::max({y, static_cast<long>(row0), static_cast<long>(t.clipY0)});
  const long bottom =
      std::min({y + stamp.height, static_cast<long>(row1), static_cast<long>(t.clipY1)});
  const long left = std::max(x, static_cast<long>(t.clipX0));
  const long right = std::min(x + stamp.width, static_cast<long>(t.clipX1));
  if (top >= bottom || left >= right) return;
  for (int p = 0; p < step.passCount; ++p) {
    const CanvasPass& pass = step.passes[static_cast<std::size_t>(p)];
    const std::uint32_t src = pass.pixel;
    const std::array<std::uint32_t, 256>& at = *pass.atCoverage;
    const bool opaque = (src >> 24) == 0xFF;
    const std::uint8_t* cover = stamp.coverage[static_cast<std::size_t>(p)].data();
    const auto& spans = stamp.spans[static_cast<std::size_t>(p)];
    for (long row = top; row < bottom; ++row) {
      auto* out = reinterpret_cast<std::uint32_t*>(t.data + row * t.stride);
      const std::uint8_t* in = cover + (row - y) * stamp.width;
      const auto [first, last] = spans[static_cast<std::size_t>(row - y)];
      const long from = std::max(left, x + first), end = std::min(right, x + last);
      if (opaque) {
        for (long col = from; col < end; ++col) {
          const std::uint32_t a = in[col - x];
          if (a == 255) {
            out[col] = src;
          } else if (a != 0) {
            const std::uint32_t c = at[a], d = out[col], back = 255 - a;
            out[col] = canvasAddSaturated(c & 0xFF00FF, canvasMulCairo(d, back)) |
                       canvasAddSaturated((c >> 8) & 0xFF00FF, canvasMulCairo(d >> 8, back)) << 8;
          }
        }
      } else {
        for (long col = from; col < end; ++col) {
          const std::uint32_t a = in[col - x];
          if (a != 0) out[col] = canvasOver(at[a], out[col]);
        }
      }
    }
  }
}

// The table of CanvasPass::atCoverage for a pixel.
std::array<std::uint32_t, 256> canvasCoverageTable(std::uint32_t pixel) {
  std::array<std::uint32_t, 256> at{};
  const bool opaque = (pixel >> 24) == 0xFF;
  for (std::uint32_t a = 0; a < 256; ++a) {
    at[a] = opaque ? canvasMulCairo(pixel, a) | canvasMulCairo(pixel >> 8, a) << 8
                   : canvasMul4(pixel, a);
  }
  return at;
}

// Draws the coverage of each pass of `step` into `stamp`, whose top-left corner is at
// surface pixel (x, y).
bool canvasDrawStamp(const CanvasBandTarget& t, const CanvasStep& step, CanvasStamp& stamp, long x,
                     long y) {
  bool ok = true;
  for (int p = 0; p < step.passCount; ++p) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, stamp.width, stamp.height);
    cairo_surface_set_device_scale(surface, t.scaleX, t.scaleY);
    cairo_surface_set_device_offset(surface, t.offsetX - static_cast<double>(x),
                                    t.offsetY - static_cast<double>(y));
    cairo_t* cr = cairo_create(surface);
    t.applyState(cr);
    cairo_set_line_width(cr, step.lineWidth);
    if (step.roundCap) cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    canvasBuildShape(cr, step);
    cairo_set_source_rgb(cr, 1, 1, 1);
    if (step.passes[static_cast<std::size_t>(p)].fill) {
      cairo_fill(cr);
    } else {
      cairo_stroke(cr);
    }
    ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto& cover = stamp.coverage[static_cast<std::size_t>(p)];
    cover.resize(static_cast<std::size_t>(stamp.width) * static_cast<std::size_t>(stamp.height));
    for (int row = 0; ok && data && row < stamp.height; ++row) {
      std::copy_n(data + static_cast<std::ptrdiff_t>(row) * stride, stamp.width,
                  cover.begin() + static_cast<std::ptrdiff_t>(row) * stamp.width);
    }
    ok = ok && data;
    cairo_surface_destroy(surface);
    auto& spans = stamp.spans[static_cast<std::size_t>(p)];
    spans.assign(static_cast<std::size_t>(stamp.height), {0, 0});
    for (int row = 0; ok && row < stamp.height; ++row) {
      const std::uint8_t* line = cover.data() + static_cast<std::ptrdiff_t>(row) * stamp.width;
      int first = 0, last = stamp.width;
      while (first < last && line[first] == 0) ++first;
      while (last > first && line[last - 1] == 0) --last;
      spans[static_cast<std::size_t>(row)] = {first, last};
    }
  }
  return ok;
}

// The stamps of a run of steps [begin, end), given their surface boxes, and which steps
// use them; a step without one is drawn by cairo.
struct CanvasStampSet {
  CanvasStampSet(const CanvasBandTarget& target, const std::vector<CanvasStep>& allSteps,
                 std::size_t first, const std::vector<std::array<double, 4>>& stepBoxes)
      : t(target), steps(allSteps), begin(first), boxes(stepBoxes) {}

  const CanvasBandTarget& t;
  const std::vector<CanvasStep>& steps;
  std::size_t begin = 0;
  const std::vector<std::array<double, 4>>& boxes;
  std::vector<CanvasStamp> stamps;
  std::vector<CanvasStampUse> uses;
  std::vector<bool> stampable;
  std::vector<std::pair<long, long>> anchors;  // the pixel of each step's first position
  std::size_t pixels = 0;

  // Stamps for the shapes that stand at least twice, each drawn once.
  bool makeRepeated(std::size_t end) {
    uses.assign(end - begin, {});
    stampable.assign(end - begin, false);
    anchors.assign(end - begin, {});
    if (!t.stamps) return true;
    std::unordered_map<std::string, std::pair<std::size_t, int>> seen;  // first, count
    std::vector<const std::string*> keyOf(end - begin, nullptr);
    std::string key;
    for (std::size_t i = begin; i < end; ++i) {
      const CanvasStep& s = steps[i];
      const auto& box = boxes[i - begin];
      double ax = s.at[0].x, ay = s.at[0].y;
      t.toSurface(ax, ay);
      if (!(std::fabs(ax) < 1e7) || !(std::fabs(ay) < 1e7) ||
          !std::all_of(box.begin(), box.end(), [](double v) { return std::fabs(v) < 1e7; }) ||
          box[2] - box[0] > kCanvasStampMaxSide || box[3] - box[1] > kCanvasStampMaxSide) {
        continue;
      }
      // Cairo cuts a shape the clip or the surface's edge crosses a shade differently.
      if (std::floor(box[0]) < t.clipX0 || std::floor(box[1]) < t.clipY0 ||
          std::ceil(box[2]) > t.clipX1 || std::ceil(box[3]) > t.clipY1) {
        continue;
      }
      const double fx = std::floor(ax), fy = std::floor(ay);
      stampable[i - begin] = true;
      anchors[i - begin] = {static_cast<long>(fx), static_cast<long>(fy)};
      key = s.shapeKey;
      canvasKeyAppend(key, ax - fx);
      canvasKeyAppend(key, ay - fy);
      auto [it, added] = seen.try_emplace(key, i, 0);
      ++it->second.second;
      keyOf[i - begin] = &it->first;
    }
    std::unordered_map<const std::string*, int> stampOf;
    for (std::size_t i = begin; i < end; ++i) {
      const std::string* k = keyOf[i - begin];
      if (!k || seen.at(*k).second < 2) continue;
      auto found = stampOf.find(k);
      if (found == stampOf.end()) {
        const int made = make(seen.at(*k).first);
        if (made == kFailed) return false;
        if (made == kNone) continue;
        found = stampOf.emplace(k, made).first;
      }
      use(i, found->second);
    }
    return true;
  }

  // A stamp of its own for step `i` when it may have one; false when cairo failed.
  bool makeSingle(std::size_t i) {
    if (!stampable[i - begin] || uses[i - begin].stamp >= 0) return true;
    const int made = make(i);
    if (made >= 0) use(i, made);
    return made != kFailed;
  }

 private:
  static constexpr int kNone = -1, kFailed = -2;

  // The stamp of step `i` drawn and kept: its index, or kNone past the pixel budget.
  int make(std::size_t i) {
    const auto& box = boxes[i - begin];
    const auto [anchorX, anchorY] = anchors[i - begin];
    CanvasStamp stamp;
    const auto x0 = static_cast<long>(std::floor(box[0]));
    const auto y0 = static_cast<long>(std::floor(box[1]));
    stamp.width = static_cast<int>(static_cast<long>(std::ceil(box[2])) - x0);
    stamp.height = static_cast<int>(static_cast<long>(std::ceil(box[3])) - y0);
    stamp.originX = static_cast<int>(x0 - anchorX);
    stamp.originY = static_cast<int>(y0 - anchorY);
    const std::size_t size = static_cast<std::size_t>(stamp.width) *
                             static_cast<std::size_t>(stamp.height) *
                             static_cast<std::size_t>(steps[i].passCount);
    if (stamp.width <= 0 || stamp.height <= 0 || pixels + size > kCanvasStampMaxPixels) {
      return kNone;
    }
    if (!canvasDrawStamp(t, steps[i], stamp, x0, y0)) return kFailed;
    pixels += size;
    stamps.push_back(std::move(stamp));
    return static_cast<int>(stamps.size()) - 1;
  }

  void use(std::size_t i, int stamp) {
    const CanvasStamp& s = stamps[static_cast<std::size_t>(stamp)];
    const auto [anchorX, anchorY] = anchors[i - begin];
    uses[i - begin] = {stamp, anchorX + s.originX, anchorY + s.originY};
  }
};

// Draws the steps that reach surface rows [row0, row1) into those rows alone.
bool canvasPaintBand(const CanvasBandTarget& t, const std::vector<CanvasStep>& steps,
                     const std::vector<std::pair<double, double>>& rows,
                     const std::vector<CanvasStamp>& stamps,
                     const std::vector<CanvasStampUse>& uses, std::size_t begin, int row0,
                     int row1) {
  cairo_surface_t* band =
      cairo_image_surface_create_for_data(t.data + static_cast<std::ptrdiff_t>(row0) * t.stride,
                                          t.format, t.width, row1 - row0, t.stride);
  cairo_surface_set_device_scale(band, t.scaleX, t.scaleY);
  cairo_surface_set_device_offset(band, t.offsetX, t.offsetY - row0);
  cairo_t* cr = cairo_create(band);
  t.applyState(cr);
  for (const auto& r : t.clip) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  bool written = false;  // memory changed behind cairo's back since it last drew
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].second < row0 || rows[i].first >= row1) continue;
    const CanvasStampUse& use = uses[i];
    if (use.stamp >= 0) {
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) break;
      if (!written) cairo_surface_flush(band), written = true;
      canvasCompositeStamp(t, steps[begin + i], stamps[static_cast<std::size_t>(use.stamp)], use.x,
                           use.y, row0, row1);
      continue;
    }
    if (written) cairo_surface_mark_dirty(band), written = false;
    canvasPaintSteps(cr, steps, begin + i, begin + i + 1);
  }
  if (written) cairo_surface_mark_dirty(band);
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
  int bandCount =
      std::min(static_cast<int>(threads) * kCanvasBandsPerThread, rowCount / kCanvasBandMinRows);
  if (rowCount <= 0) return CanvasBands::drawn;  // the clip leaves nothing to draw on
  if (bandCount < 2 && !t.stamps) return CanvasBands::notSplit;
  bandCount = std::max(bandCount, 1);
  // Each shape's box: its own, the reach of its strokes (caps up to 1.5 half widths, miter
  // joins up to the limit), a margin.
  const bool miters = t.join == CAIRO_LINE_JOIN_MITER;
  std::vector<std::pair<double, double>> rows;
  std::vector<std::array<double, 4>> boxes;
  std::vector<int> perRow(static_cast<std::size_t>(rowCount), 0);
  rows.reserve(end - begin);
  boxes.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const CanvasStep& s = steps[i];
    const double reach =
        s.halfWidth * std::max(1.5, miters ? std::min(s.miter, t.miterLimit) : 1.0);
    auto box = t.boxOf(s.x0 - reach, s.y0 - reach, s.x1 + reach, s.y1 + reach);
    box = {box[0] - kCanvasBandMargin, box[1] - kCanvasBandMargin, box[2] + kCanvasBandMargin,
           box[3] + kCanvasBandMargin};
    boxes.push_back(box);
    rows.emplace_back(box[1], box[3]);
    const double middle = std::clamp((box[1] + box[3]) / 2 - t.rowBegin, 0.0, rowCount - 1.0);
    ++perRow[static_cast<std::size_t>(std::isfinite(middle) ? middle : 0)];
  }
  CanvasStampSet stamps(t, steps, begin, boxes);
  if (!stamps.makeRepeated(end)) return CanvasBands::failed;
  // More threads only for a run whose work is worth their start: the shapes cairo draws,
  // and the pixels of stamps to composite (about kCanvasStampPixelsPerShape for the work
  // of one shape cairo draws).
  std::size_t cost = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const CanvasStampUse& use = stamps.uses[i - begin];
    if (use.stamp < 0) {
      ++cost;
    } else {
      const CanvasStamp& stamp = stamps.stamps[static_cast<std::size_t>(use.stamp)];
      cost += static_cast<std::size_t>(stamp.width) * static_cast<std::size_t>(stamp.height) *
              static_cast<std::size_t>(steps[i].passCount) / kCanvasStampPixelsPerShape;
    }
  }
  if (cost < kCanvasBandsFrom) bandCount = 1;
  // Cairo cuts a shape at a band's edge a shade differently from the whole surface's
  // drawing: no band ends within a shape that cannot go as a stamp (one the clip or the
  // surface's edge cuts, or a huge one), and the others across a band's edge go as stamps
  // of their own. `crossed` counts, per row, the shapes that a band's edge there would cut.
  std::vector<int> crossed(static_cast<std::size_t>(rowCount) + 1, 0);
  for (std::size_t i = begin; i < end && bandCount > 1; ++i) {
    if (stamps.stampable[i - begin]) continue;
    const auto [top, bottom] = rows[i - begin];
    const double from = std::max(std::floor(top) + 1 - t.rowBegin, 0.0);
    const double to = std::min(std::floor(bottom) + 1 - t.rowBegin, static_cast<double>(rowCount));
    if (!(from < to)) continue;
    ++crossed[static_cast<std::size_t>(from)];
    --crossed[static_cast<std::size_t>(to)];
  }
  for (int r = 1; r <= rowCount; ++r) {
    crossed[static_cast<std::size_t>(r)] += crossed[static_cast<std::size_t>(r) - 1];
  }
  // Bands of about as many shapes each.
  std::vector<int> cuts{t.rowBegin};
  const std::size_t total = end - begin;
  std::size_t seen = 0;
  for (int r = 0; r < rowCount && static_cast<int>(cuts.size()) < bandCount; ++r) {
    seen += static_cast<std::size_t>(perRow[static_cast<std::size_t>(r)]);
    if (seen * static_cast<std::size_t>(bandCount) >= total * cuts.size() &&
        crossed[static_cast<std::size_t>(r) + 1] == 0) {
      cuts.push_back(t.rowBegin + r + 1);
    }
  }
  cuts.push_back(t.rowEnd);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t i = begin; i < end && cuts.size() > 2; ++i) {
    const auto [top, bottom] = rows[i - begin];
    const auto seam = std::upper_bound(cuts.begin() + 1, cuts.end() - 1, top);
    if (seam != cuts.end() - 1 && *seam < bottom && !stamps.makeSingle(i)) {
      return CanvasBands::failed;
    }
  }
  const int bands = static_cast<int>(cuts.size()) - 1;
  cairo_surface_flush(t.surface);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (int b = next++; b < bands; b = next++) {
      if (!canvasPaintBand(t, steps, rows, stamps.stamps, stamps.uses, begin, cuts[b],
                           cuts[b + 1])) {
        failed = true;
      }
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
  // Per colour of the steps, its pixel and blending table.
  std::unordered_map<CanvasArgb, std::pair<std::uint32_t, std::array<std::uint32_t, 256>>> colours;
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
      std::vector<CanvasPoint> points;
      if (listed) points = canvasPoints(e.properties);
      if (points.size() > pointsLeft) break;
      pointsLeft -= points.size();
      if (!canvasElementInRange(e, points)) continue;
      CanvasStep step;
      step.element = &e;
      canvasReadStep(step, std::move(points));
      for (int i = 0; i < step.passCount; ++i) {
        CanvasPass& pass = step.passes[static_cast<std::size_t>(i)];
        auto [it, added] = plan_->colours.try_emplace(pass.color);
        if (added) {
          it->second.first = canvasPixel(pass.color);
          it->second.second = canvasCoverageTable(it->second.first);
        }
        pass.pixel = it->second.first;
        pass.atCoverage = &it->second.second;
      }
      if (e.type != DrawType::text) {
        if (step.passCount == 0) continue;  // nothing to draw
        canvasBoundStep(step);
        canvasKeyOf(step);
      }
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
