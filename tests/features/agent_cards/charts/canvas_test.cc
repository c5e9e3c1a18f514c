// The drawing item without widgets: colour texts, parsing of a component, each kind of
// element painted onto an image surface and checked by pixel probes, the font of a text,
// the repaint test, data out of bounds skipped without leaving cairo in an error state, and
// a long run of shapes drawn in bands, and repeated shapes drawn once and copied, giving the
// pixels of cairo's drawing element by element.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/agent_cards/canvas_color.h"
#include "features/agent_cards/canvas_painter.h"
#include "features/agent_cards/canvas_spec.h"

namespace {

using nlohmann::json;
using namespace agent_cards;

constexpr std::uint32_t kClear = 0;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFF44336;
constexpr std::uint32_t kBlue = 0xFF2196F3;
constexpr std::uint32_t kGreen = 0xFF4CAF50;

TEST(CanvasColor, NamesAndHexadecimalForms) {
  struct Case {
    std::optional<std::string> text;
    std::optional<CanvasArgb> expected;
  };
  const std::vector<Case> cases = {
      {"#FF5722", 0xFFFF5722},   {"#80FF5722", 0x80FF5722},   {"#ff5722", 0xFFFF5722},
      {"#F00", std::nullopt},    {"FF5722", std::nullopt},    {"#GGGGGG", std::nullopt},
      {"#12345", std::nullopt},  {"#0x1234", std::nullopt},   {"#+12345", std::nullopt},
      {"# 12345", std::nullopt}, {"#-1234567", std::nullopt}, {"red", 0xFFF44336},
      {"Red", 0xFFF44336},       {"RED", 0xFFF44336},         {" red", std::nullopt},
      {"gray", std::nullopt},    {"", std::nullopt},          {std::nullopt, std::nullopt},
      {"green", 0xFF4CAF50},     {"blue", 0xFF2196F3},        {"yellow", 0xFFFFEB3B},
      {"black", 0xFF000000},     {"white", 0xFFFFFFFF},       {"grey", 0xFF9E9E9E},
      {"orange", 0xFFFF9800},    {"purple", 0xFF9C27B0},      {"pink", 0xFFE91E63},
      {"cyan", 0xFF00BCD4},      {"brown", 0xFF795548},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCanvasColor(c.text), c.expected) << c.text.value_or("(none)");
  }
}

TEST(CanvasSpec, ComponentAndElementParsing) {
  const CanvasSpec empty = parseCanvasSpec(json::object());
  EXPECT_EQ(empty.width, 300);
  EXPECT_EQ(empty.height, 300);
  EXPECT_TRUE(empty.elements.empty());
  EXPECT_FALSE(empty.backgroundColor);

  const CanvasSpec spec = parseCanvasSpec(json::parse(R"({"width":120.5,"height":null,
      "backgroundColor":"nope","elements":[{"type":"CIRCLE"},7,{"type":"triangle"},{},
      {"type":"text","style":"fill","strokeWidth":3,"strokeColor":"red","fillColor":"#00FF00",
       "properties":{"text":"甲"}},{"type":"rect","style":"Fill"}]})"));
  EXPECT_EQ(spec.width, 120.5);
  EXPECT_EQ(spec.height, 300);
  EXPECT_EQ(spec.backgroundColor, "nope");
  ASSERT_EQ(spec.elements.size(), 5u);
  EXPECT_EQ(spec.elements[0].type, DrawType::circle);
  EXPECT_EQ(spec.elements[1].type, DrawType::line);
  EXPECT_EQ(spec.elements[2].type, DrawType::line);
  const CanvasElement& text = spec.elements[3];
  EXPECT_EQ(text.type, DrawType::text);
  EXPECT_EQ(text.style, PaintStyle::fill);
  EXPECT_EQ(text.strokeWidth, 3.0);
  EXPECT_EQ(text.strokeColor, "red");
  EXPECT_EQ(text.fillColor, "#00FF00");
  EXPECT_EQ(text.properties, json({{"text", "甲"}}));
  EXPECT_FALSE(spec.elements[4].style);  // the style is case-sensitive

  json many = json::array();
  for (std::size_t i = 0; i < kCanvasMaxElements + 5; ++i) many.push_back({{"type", "point"}});
  EXPECT_EQ(parseCanvasSpec({{"elements", many}}).elements.size(), kCanvasMaxElements);
}

// An image surface the painter draws onto, read back pixel by pixel.
class CanvasPaint : public ::testing::Test {
 protected:
  static constexpr int kSide = 300;
  void SetUp() override {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cr_ = cairo_create(surface_);
  }
  void TearDown() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  void paint(const std::string& elements) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    CanvasElementPainter painter(std::make_shared<const CanvasSpec>(
        parseCanvasSpec(json{{"elements", json::parse(elements)}})));
    painter.paint(cr_);
    ASSERT_EQ(cairo_status(cr_), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(surface_);
  }
  std::uint32_t at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
  bool drawnAt(int x, int y) const { return (at(x, y) >> 24) > 0x80; }
  // The pixel shows `colour` (opaque), allowing for the edge's antialiasing; kClear: nothing.
  bool is(int x, int y, std::uint32_t colour) const {
    const std::uint32_t p = at(x, y);
    if (colour == kClear) return (p >> 24) < 0x20;
    if ((p >> 24) < 0xE0) return false;
    for (int shift : {0, 8, 16}) {
      const int got = static_cast<int>((p >> shift) & 0xFF);
      const int want = static_cast<int>((colour >> shift) & 0xFF) * static_cast<int>(p >> 24) / 255;
      if (std::abs(got - want) > 12) return false;
    }
    return true;
  }
  bool anythingDrawn() const {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (at(x, y) != kClear) return true;
    return false;
  }

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

TEST_F(CanvasPaint, FillAndOutlineRule) {
  // Neither colour: a black outline of width 2 and nothing inside.
  paint(R"([{"type":"circle","properties":{"cx":100,"cy":100,"radius":50}}])");
  EXPECT_TRUE(is(100, 100, kClear));
  EXPECT_TRUE(is(150, 100, kBlack));
  EXPECT_TRUE(is(149, 100, kBlack));
  EXPECT_TRUE(is(147, 100, kClear));
  EXPECT_TRUE(is(153, 100, kClear));
  // Only a fill: filled, no outline.
  paint(R"([{"type":"circle","fillColor":"red","properties":{"cx":100,"cy":100,"radius":50}}])");
  EXPECT_TRUE(is(100, 100, kRed));
  EXPECT_FALSE(is(150, 100, kBlack));
  EXPECT_TRUE(is(152, 100, kClear));
  // Fill, then the outline on top.
  paint(
      R"([{"type":"circle","fillColor":"red","strokeColor":"blue","properties":{"cx":100,"cy":100,"radius":50}}])");
  EXPECT_TRUE(is(100, 100, kRed));
  EXPECT_TRUE(is(150, 100, kBlue));
  // The element's style changes nothing for shapes; an unreadable stroke colour is black.
  paint(
      R"([{"type":"oval","style":"fill","strokeColor":"bogus","properties":{"x":50,"y":50,"width":150,"height":100}}])");
  EXPECT_TRUE(is(125, 100, kClear));
  EXPECT_TRUE(is(50, 100, kBlack));
  EXPECT_TRUE(is(125, 50, kBlack));
  paint(
      R"([{"type":"polygon","fillColor":"green","properties":{"points":[{"x":10,"y":10},{"x":110,"y":10},{"x":10,"y":110}]}}])");
  EXPECT_TRUE(is(30, 30, kGreen));
  EXPECT_TRUE(is(100, 100, kClear));
}

TEST_F(CanvasPaint, RectCornersAndDefaults) {
  for (const char* radius : {"0", "-5"}) {
    SCOPED_TRACE(radius);
    paint(
        std::string(
            R"([{"type":"rect","properties":{"x":20,"y":20,"width":100,"height":80,"borderRadius":)") +
        radius + "}}]");
    EXPECT_TRUE(is(20, 20, kBlack));  // a square corner
    EXPECT_TRUE(is(70, 60, kClear));
  }
  paint(
      R"([{"type":"rect","properties":{"x":20,"y":20,"width":100,"height":80,"borderRadius":20}}])");
  EXPECT_TRUE(is(21, 21, kClear));  // the corner is cut round
  EXPECT_TRUE(is(70, 20, kBlack));
  // No properties: the defaults (50, 50, 100 by 80).
  paint(R"([{"type":"rect"}])");
  EXPECT_TRUE(is(100, 50, kBlack));
  EXPECT_TRUE(is(100, 130, kBlack));
  // An unknown type, or none, is a line from (0, 0) to (100, 100).
  for (const char* e : {R"([{"type":"triangle"}])", R"([{}])"}) {
    paint(e);
    EXPECT_TRUE(is(50, 50, kBlack));
    EXPECT_TRUE(is(150, 150, kClear));
  }
}

TEST_F(CanvasPaint, ArcsTurnClockwiseFromThePositiveXAxis) {
  const std::string wedge =
      R"([{"type":"arc","fillColor":"red","properties":{"cx":150,"cy":150,"radius":80,"useCenter":true}}])";
  paint(wedge);
  EXPECT_TRUE(is(180, 180, kRed));  // between +x and +y (down) on screen
  EXPECT_TRUE(is(180, 120, kClear));
  EXPECT_TRUE(is(120, 180, kClear));
  // No centre: a fill-only arc draws nothing at all.
  paint(R"([{"type":"arc","fillColor":"red","properties":{"cx":150,"cy":150,"radius":80}}])");
  EXPECT_FALSE(anythingDrawn());
  // An outline: the quarter from (230, 150) to (150, 230), open at the centre.
  paint(R"([{"type":"arc","properties":{"cx":150,"cy":150,"radius":80}}])");
  EXPECT_TRUE(is(229, 150, kBlack));
  EXPECT_TRUE(is(150, 229, kBlack));
  EXPECT_TRUE(is(150, 71, kClear));
  EXPECT_TRUE(is(190, 150, kClear));
}

TEST_F(CanvasPaint, SmoothAndStraightPaths) {
  // Three points: a curve from P0 with control P1 to the midpoint of P1 and P2, then a line.
  paint(
      R"([{"type":"path","strokeWidth":3,"properties":{"smooth":true,"points":[{"x":0,"y":200},{"x":100,"y":0},{"x":200,"y":200}]}}])");
  EXPECT_TRUE(drawnAt(87, 74));    // the curve's middle: (0,200)/4 + (100,0)/2 + (150,100)/4
  EXPECT_TRUE(drawnAt(150, 100));  // the midpoint
  EXPECT_TRUE(drawnAt(175, 150));  // the line on to P2
  EXPECT_FALSE(drawnAt(50, 100));  // the straight path's corner route is not taken
  // Closed: a curve with control P2 back to P0 instead of the line.
  paint(
      R"([{"type":"path","strokeWidth":3,"properties":{"smooth":true,"close":true,"points":[{"x":0,"y":200},{"x":100,"y":0},{"x":200,"y":200}]}}])");
  EXPECT_FALSE(drawnAt(175, 150));
  EXPECT_TRUE(drawnAt(137, 175));  // (150,100)/4 + (200,200)/2 + (0,200)/4
  // Two points are a straight line, smooth or not.
  paint(
      R"([{"type":"path","properties":{"smooth":true,"points":[{"x":0,"y":0},{"x":200,"y":200}]}}])");
  EXPECT_TRUE(is(100, 100, kBlack));
  // A filled path: the fill colour, or the stroke colour without one.
  const std::string square =
      R"("properties":{"close":true,"points":[{"x":10,"y":10},{"x":110,"y":10},{"x":110,"y":110},{"x":10,"y":110}]})";
  paint(R"([{"type":"path","style":"fill","fillColor":"blue",)" + square + "}]");
  EXPECT_TRUE(is(60, 60, kBlue));
  paint(R"([{"type":"path","style":"fill",)" + square + "}]");
  EXPECT_TRUE(is(60, 60, kBlack));
  paint(R"([{"type":"path","fillColor":"blue",)" + square + "}]");
  EXPECT_TRUE(is(60, 60, kClear));
  EXPECT_TRUE(is(10, 60, kBlack));
}

TEST_F(CanvasPaint, PointsAndShortPolygons) {
  paint(R"([{"type":"polygon","properties":{"points":[{"x":10,"y":10},{"x":100,"y":100}]}}])");
  EXPECT_FALSE(anythingDrawn());
  paint(
      R"([{"type":"point","properties":{"pointSize":10,"pointColor":"red","points":[{"x":50,"y":50}]}}])");
  EXPECT_TRUE(is(50, 50, kRed));
  EXPECT_TRUE(is(53, 50, kRed));
  EXPECT_TRUE(is(50, 46, kRed));
  EXPECT_TRUE(is(57, 50, kClear));
  EXPECT_TRUE(is(54, 54, kClear));  // round, not square
  paint(R"([{"type":"point","properties":{"points":[]}},{"type":"path"}])");
  EXPECT_FALSE(anythingDrawn());
}

TEST_F(CanvasPaint, TextAtItsTopLeftCornerWithItsWeight) {
  paint(R"([{"type":"text"}])");
  int minX = kSide, minY = kSide, maxX = -1;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (at(x, y) == kClear) continue;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
    }
  }
  ASSERT_GE(maxX, 0) << "no text drawn";
  EXPECT_GE(minX, 99);
  EXPECT_GE(minY, 99);
  EXPECT_LE(minX, 104);
  EXPECT_LE(minY, 110);

  struct Case {
    std::optional<std::string> weight;
    int expected;
  };
  const std::vector<Case> weights = {{"600", 600},       {"bold", 700},   {"Bold", 400},
                                     {"650", 400},       {"normal", 400}, {"900", 900},
                                     {std::nullopt, 400}};
  for (const Case& c : weights) {
    CanvasElement e;
    e.type = DrawType::text;
    if (c.weight) e.properties["fontWeight"] = *c.weight;
    PangoLayout* layout = createCanvasTextLayout(cr_, e);
    const PangoFontDescription* font = pango_layout_get_font_description(layout);
    EXPECT_EQ(pango_font_description_get_weight(font), c.expected) << c.weight.value_or("(none)");
    EXPECT_EQ(pango_font_description_get_size(font), 16 * PANGO_SCALE);
    EXPECT_STREQ(pango_layout_get_text(layout), "Text");
    g_object_unref(layout);
  }
}

// Out-of-range data is skipped element by element; the elements after it still draw.
TEST_F(CanvasPaint, ElementsOutOfBoundsAreSkipped) {
  paint(R"([{"type":"circle","properties":{"cx":1e6,"cy":100,"radius":50}},
            {"type":"arc","properties":{"sweepAngle":1e9}},
            {"type":"oval","properties":{"width":0}},
            {"type":"text","properties":{"fontSize":1e9,"x":-1e12}},
            {"type":"line","strokeWidth":1e12,"properties":{"x1":0,"y1":-400,"x2":300,"y2":-400}},
            {"type":"circle","fillColor":"red","properties":{"cx":100,"cy":200,"radius":20}}])");
  EXPECT_TRUE(is(100, 200, kRed));
  EXPECT_TRUE(is(150, 150, kClear));  // the huge line width is bounded
  // Past the point budget nothing more is drawn.
  json many = json::array();
  for (std::size_t i = 0; i <= kCanvasMaxPoints; ++i) many.push_back({{"x", 5}, {"y", 5}});
  paint(json::array({{{"type", "point"}, {"properties", {{"points", many}}}},
                     {{"type", "circle"}, {"fillColor", "red"}}})
            .dump());
  EXPECT_FALSE(anythingDrawn());
}

// Many shapes of every kind, their sizes and corners varied, across the rows where bands
// meet, with texts between runs of shapes.
json bandScene() {
  json elements = json::array();
  const char* colours[] = {"red", "#802196F3", "green", "#FF9800", "purple", "cyan"};
  for (int i = 0; i < 1000; ++i) {
    const double x = (i * 37) % 300, y = (i * 53) % 300;
    const char* c = colours[i % 6];
    json e;
    switch (i % 9) {
      case 0:
        e = {{"type", "line"},
             {"strokeColor", c},
             {"strokeWidth", 1 + i % 5},
             {"properties", {{"x1", x}, {"y1", y}, {"x2", x + 20}, {"y2", y + 35}}}};
        break;
      case 1:
        e = {{"type", "path"},
             {"strokeColor", c},
             {"properties",
              {{"smooth", i % 2 == 0},
               {"close", i % 4 == 1},
               {"points", json::array({{{"x", x}, {"y", y}},
                                       {{"x", x + 10}, {"y", y + 20}},
                                       {{"x", x + 25}, {"y", y}},
                                       {{"x", x + 30}, {"y", y + 42}}})}}}};
        break;
      case 2:
        e = {{"type", "circle"},
             {"fillColor", c},
             {"strokeColor", "black"},
             {"properties", {{"cx", x + 0.3}, {"cy", y + 0.7}, {"radius", 5 + i % 20}}}};
        break;
      case 3:
        e = {{"type", "rect"},
             {"fillColor", c},
             {"strokeWidth", 3},
             {"properties",
              {{"x", x},
               {"y", y},
               {"width", -24},
               {"height", i % 7 ? 36 : 0},
               {"borderRadius", i % 3 * 4}}}};
        break;
      case 4:
        e = {{"type", "arc"},
             {"fillColor", c},
             {"strokeColor", "black"},
             {"strokeWidth", 4},
             {"properties",
              {{"cx", x},
               {"cy", y},
               {"radius", 14},
               {"startAngle", i % 360},
               {"sweepAngle", i % 2 ? 240 : -20},
               {"useCenter", i % 3 != 0}}}};
        break;
      case 5:  // a sharp corner up or down, whose miter reaches rows past the point
        e = {{"type", "polygon"},
             {"fillColor", c},
             {"strokeColor", c},
             {"strokeWidth", 6},
             {"properties",
              {{"points", json::array({{{"x", x}, {"y", y}},
                                       {{"x", x + 10}, {"y", y + (i % 2 ? 40 : -40)}},
                                       {{"x", x + 20}, {"y", y}}})}}}};
        break;
      case 6:
        e = {{"type", "oval"},
             {"style", "fill"},
             {"fillColor", c},
             {"properties", {{"x", x}, {"y", y}, {"width", 30}, {"height", -12}}}};
        break;
      case 7:
        e = {{"type", "point"},
             {"properties",
              {{"pointSize", 3 + i % 9},
               {"pointColor", c},
               {"points", json::array({{{"x", x}, {"y", y}}, {{"x", x + 8}, {"y", y + 50}}})}}}};
        break;
      default:
        e = i % 450 == 8
                ? json{{"type", "text"}, {"properties", {{"text", "标签"}, {"x", x}, {"y", y}}}}
                : json{{"type", "line"}, {"properties", {{"x1", x}, {"y1", y}}}};
    }
    elements.push_back(e);
  }
  return elements;
}

struct PaintSetup {
  const char* what;
  double deviceScale;
  void (*apply)(cairo_t*);
};

// The context set-ups a view or a cached picture paints with.
const PaintSetup kSetups[] = {
    {"plain", 1, [](cairo_t*) {}},
    {"moved and clipped", 1,
     [](cairo_t* cr) {
       cairo_translate(cr, 13, -7);
       cairo_rectangle(cr, 20, 30, 250, 260);
       cairo_clip(cr);
     }},
    {"device scale 2, moved by a fraction", 2, [](cairo_t* cr) { cairo_translate(cr, 3.5, 1); }},
    {"scaled, round joins, square caps", 1,
     [](cairo_t* cr) {
       cairo_scale(cr, 1.5, 1.25);
       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
       cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
     }},
    {"a low miter limit", 1, [](cairo_t* cr) { cairo_set_miter_limit(cr, 2); }},
    {"turned and dashed", 1,
     [](cairo_t* cr) {
       cairo_rotate(cr, 0.2);
       const double dash[] = {6, 3};
       cairo_set_dash(cr, dash, 2, 1);
     }},
};

// The painter's drawing on an image surface (in bands, repeated shapes as stamps) against
// the same drawing on a view of that surface, which draws element by element on one thread:
// every byte equal, for each set-up. `under` is drawn first on both.
void expectSameAsElementByElement(const CanvasElementPainter& painter, const PaintSetup& setup,
                                  const CanvasElementPainter* under = nullptr) {
  constexpr int kWidth = 400, kHeight = 420;
  cairo_surface_t* banded = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_surface_t* single = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_surface_t* view = cairo_surface_create_for_rectangle(single, 0, 0, kWidth, kHeight);
  for (cairo_surface_t* target : {banded, view}) {
    cairo_surface_set_device_scale(target, setup.deviceScale, setup.deviceScale);
    cairo_t* cr = cairo_create(target);
    setup.apply(cr);
    if (under) under->paint(cr);
    painter.paint(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << setup.what;
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
  const unsigned char* a = cairo_image_surface_get_data(banded);
  const unsigned char* b = cairo_image_surface_get_data(single);
  const int bytes = cairo_image_surface_get_stride(banded) * kHeight;
  int differing = 0, drawn = 0;
  for (int i = 0; i < bytes; ++i) {
    differing += a[i] != b[i];
    drawn += a[i] != 0;
  }
  EXPECT_EQ(differing, 0) << setup.what;
  EXPECT_GT(drawn, bytes / 4) << setup.what;
  cairo_surface_destroy(view);
  cairo_surface_destroy(single);
  cairo_surface_destroy(banded);
}

TEST(CanvasBands, ManyShapesDrawnInBandsMatchOneThread) {
  const CanvasElementPainter painter(
      std::make_shared<const CanvasSpec>(parseCanvasSpec({{"elements", bandScene()}})));
  for (const PaintSetup& setup : kSetups) expectSameAsElementByElement(painter, setup);
}

// The same few shapes many times over, overlapping, in opaque and translucent colours, at
// whole and fractional positions, some across the surface's or the clip's edge, over a
// background of many shades: each copy blends as cairo's own drawing of it would.
// With `unique`, every shape differs a little in size: too many for one thread, drawn in
// bands, those across a band's edge as stamps of their own.
json overlappingScene(bool unique) {
  const char* colours[] = {"#FF5722", "#802196F3", "black", "#1A4CAF50", "#FE9C27B0"};
  json shapes = json::array();
  for (int i = 0; i < 600; ++i) {
    // Some reach past the top and left edges; all stay inside the drawn part on the right
    // and the bottom (where a view's edge cuts cairo's own drawing a shade differently).
    const double x = (i * 29) % 140 - 12 + (i % 4 == 3 ? 0.5 : 0);
    const double y = (i * 43) % 160 - 10;
    const double grow = unique ? i / 97.0 : 0;
    const char* c = colours[i % 5];
    const char* other = colours[(i + 2) % 5];
    switch (i % 7) {
      case 0:
        shapes.push_back({{"type", "circle"},
                          {"fillColor", c},
                          {"strokeColor", other},
                          {"strokeWidth", 3},
                          {"properties", {{"cx", x}, {"cy", y}, {"radius", 9 + grow}}}});
        break;
      case 1:
        shapes.push_back(
            {{"type", "line"},
             {"strokeColor", c},
             {"properties", {{"x1", x}, {"y1", y}, {"x2", x + 31 + grow}, {"y2", y + 7}}}});
        break;
      case 2:
        shapes.push_back({{"type", "polygon"},
                          {"fillColor", c},
                          {"strokeColor", other},
                          {"strokeWidth", 5},
                          {"properties",
                           {{"points", json::array({{{"x", x}, {"y", y}},
                                                    {{"x", x + 40 + grow}, {"y", y + 6}},
                                                    {{"x", x}, {"y", y + 12}}})}}}});
        break;
      case 3:
        shapes.push_back({{"type", "arc"},
                          {"fillColor", c},
                          {"properties",
                           {{"cx", x},
                            {"cy", y},
                            {"radius", 15 + grow},
                            {"startAngle", 30},
                            {"sweepAngle", -250},
                            {"useCenter", true}}}});
        break;
      case 4:
        shapes.push_back({{"type", "path"},
                          {"style", "fill"},
                          {"fillColor", c},
                          {"properties",
                           {{"smooth", true},
                            {"close", true},
                            {"points", json::array({{{"x", x}, {"y", y}},
                                                    {{"x", x + 22 + grow}, {"y", y + 3}},
                                                    {{"x", x + 9}, {"y", y + 25}}})}}}});
        break;
      case 5:
        shapes.push_back({{"type", "rect"},
                          {"fillColor", c},
                          {"strokeColor", other},
                          {"properties",
                           {{"x", x},
                            {"y", y},
                            {"width", 26 + grow},
                            {"height", 14},
                            {"borderRadius", i % 2 ? 5 : 0}}}});
        break;
      default:
        shapes.push_back(
            {{"type", "point"},
             {"properties",
              {{"pointSize", 7 + grow},
               {"pointColor", c},
               {"points", json::array({{{"x", x}, {"y", y}}, {{"x", x + 4}, {"y", y + 2}}})}}}});
    }
  }
  return shapes;
}

TEST(CanvasBands, RepeatedShapesMatchElementByElement) {
  json under = json::array();
  for (int i = 0; i < 40; ++i) {
    under.push_back({{"type", "rect"},
                     {"fillColor", i % 2 ? "#7F3F51B5" : "#FFC107"},
                     {"properties", {{"x", i * 10}, {"y", 0}, {"width", 10}, {"height", 420}}}});
    under.push_back({{"type", "rect"},
                     {"fillColor", i % 3 ? "#40E91E63" : "#C0009688"},
                     {"properties", {{"x", 0}, {"y", i * 11}, {"width", 400}, {"height", 5}}}});
  }
  auto painterOf = [](const json& elements) {
    return CanvasElementPainter(
        std::make_shared<const CanvasSpec>(parseCanvasSpec({{"elements", elements}})));
  };
  const CanvasElementPainter background = painterOf(under);
  for (bool unique : {false, true}) {
    const CanvasElementPainter painter = painterOf(overlappingScene(unique));
    for (const PaintSetup& setup : kSetups) {
      SCOPED_TRACE(unique ? "every shape its own" : "repeated shapes");
      expectSameAsElementByElement(painter, setup, &background);
    }
  }
}

TEST(CanvasRepaint, OnlyChangedDataRepaints) {
  const json base = json::parse(R"({"width":200,"backgroundColor":"red","elements":[
      {"type":"path","properties":{"points":[{"x":1,"y":2}]}},{"type":"circle","strokeWidth":2}]})");
  auto painter = [](const json& props) {
    return CanvasElementPainter(std::make_shared<const CanvasSpec>(parseCanvasSpec(props)));
  };
  const CanvasElementPainter first = painter(base);
  EXPECT_FALSE(painter(base).shouldRepaint(first));
  struct Change {
    const char* what;
    json props;
  };
  std::vector<Change> changes;
  auto changed = [&](const char* what, auto edit) {
    json p = base;
    edit(p);
    changes.push_back({what, p});
  };
  changed("width", [](json& p) { p["width"] = 201; });
  changed("height", [](json& p) { p["height"] = 100; });
  changed("background", [](json& p) { p["backgroundColor"] = "blue"; });
  changed("count", [](json& p) { p["elements"].push_back({{"type", "line"}}); });
  changed("a point", [](json& p) { p["elements"][0]["properties"]["points"][0]["x"] = 3; });
  changed("a stroke width", [](json& p) { p["elements"][1]["strokeWidth"] = 3; });
  changed("a style", [](json& p) { p["elements"][1]["style"] = "fill"; });
  changed("a new property", [](json& p) { p["elements"][1]["properties"]["radius"] = 9; });
  for (const auto& c : changes) EXPECT_TRUE(painter(c.props).shouldRepaint(first)) << c.what;
}

}  // namespace
