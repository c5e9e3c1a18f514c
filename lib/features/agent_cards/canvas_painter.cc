#include "features/agent_cards/canvas_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

}  // namespace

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
    : spec_(spec ? std::move(spec) : std::make_shared<const CanvasSpec>()) {}

void CanvasElementPainter::paint(cairo_t* cr) const {
  std::size_t pointsLeft = kCanvasMaxPoints;
  for (const CanvasElement& e : spec_->elements) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    const bool listed =
        e.type == DrawType::path || e.type == DrawType::point || e.type == DrawType::polygon;
    const std::vector<CanvasPoint> pts =
        listed ? canvasPoints(e.properties) : std::vector<CanvasPoint>{};
    if (pts.size() > pointsLeft) return;
    pointsLeft -= pts.size();
    if (!canvasElementInRange(e, pts)) continue;
    cairo_save(cr);
    canvasPaintElement(cr, e, pts);
    cairo_restore(cr);
  }
}

bool CanvasElementPainter::shouldRepaint(const CanvasElementPainter& previous) const {
  return !(*spec_ == *previous.spec_);
}

}  // namespace agent_cards
