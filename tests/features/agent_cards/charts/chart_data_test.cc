// The chart items' numbers without drawing: ranges, grid intervals, labels, shares and
// slice colours, one table of the edge cases; values that would overflow or divide by zero
// give finite layouts; and the renderer survives them on an image surface.
#include "features/agent_cards/chart_data.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "features/agent_cards/chart_paint.h"

namespace {

using nlohmann::json;
using namespace agent_cards;

// Feeds small JSON documents through the parse, layout and paint functions of the chart items and
// checks the numbers that come out. Points go through parseChartPoints into a line and a bar
// layout, slices through parsePieSlices into pieSections, so each expectation covers both the
// parsing and the arithmetic. The tests share no state and need no display: the one that draws
// uses a cairo image surface in memory. pointsOf labels the values P0, P1 and so on by index, a
// form the tooltip check relies on.
json pointsOf(const std::vector<double>& ys) {
  json data = json::array();
  for (std::size_t i = 0; i < ys.size(); ++i)
    data.push_back({{"x", "P" + std::to_string(i)}, {"y", ys[i]}});
  return data;
}

// The expected numbers fit one rule: pad the range by a tenth, or by 1 when it is flat, and divide
// by five. For 10, 20, 30 the range 20 gives 8 to 32 and 24 / 5 = 4.8; the bar top is 30 * 1.1 =
// 33 and 33 / 5 = 6.6.
TEST(ChartData, LineAndBarRangesAndIntervals) {
  struct Case {
    const char* what;
    std::vector<double> ys;
    double minY, maxY, lineInterval;  // line chart
    double top, barInterval;          // bar chart
  };
  const std::vector<Case> cases = {
      {"all equal to 5", {5, 5, 5}, 4, 6, 0.4, 5.5, 1.1},
      {"10, 20, 30", {10, 20, 30}, 8, 32, 4.8, 33, 6.6},
      {"largest 0", {0, -10, 0}, -11, 1, 2.4, 1, 0.2},
      {"largest 50", {50, 20}, 17, 53, 7.2, 55, 11},
      {"a single point", {7}, 6, 8, 0.4, 7.7, 1.54},
      {"all zero", {0, 0}, -1, 1, 0.4, 1, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto points = parseChartPoints(pointsOf(c.ys));
    const LineChartLayout line = lineChartLayout(points);
    EXPECT_NEAR(line.minY, c.minY, 1e-9);
    EXPECT_NEAR(line.maxY, c.maxY, 1e-9);
    EXPECT_NEAR(line.horizontalInterval, c.lineInterval, 1e-9);
    EXPECT_EQ(line.minX, 0);
    // The subtraction is unsigned, so a case added to this table needs at least one value.
    EXPECT_EQ(line.maxX, static_cast<double>(c.ys.size() - 1));
    const BarChartLayout bar = barChartLayout(points);
    EXPECT_NEAR(bar.top, c.top, 1e-9);
    EXPECT_NEAR(bar.interval, c.barInterval, 1e-9);
  }
}

TEST(ChartData, PointsLabelsAndTitles) {
  json data =
      json::parse(R"([{"x":"一月","y":3.5},{"x":7,"y":"9"},{"y":2},5,{"x":null,"y":true}])");
  // JSON text cannot spell infinity, so this entry is added as a value after parsing.
  data.push_back({{"x", "末"}, {"y", std::numeric_limits<double>::infinity()}});
  const auto points = parseChartPoints(data);
  // Six entries went in and the bare 5 is dropped. The assertion stops the test before the
  // indexing below.
  ASSERT_EQ(points.size(), 5u);  // the entry that is no object is left out
  EXPECT_EQ(points[0], (ChartPoint{"一月", 3.5}));
  EXPECT_EQ(points[1], (ChartPoint{"7", 0}));  // a number's text; a text is no number
  EXPECT_EQ(points[2], (ChartPoint{"", 2}));
  EXPECT_EQ(points[3], (ChartPoint{"", 0}));
  EXPECT_EQ(points[4], (ChartPoint{"末", 0}));  // not finite
  EXPECT_TRUE(parseChartPoints(json::object()).empty());
  EXPECT_TRUE(parseChartPoints(json::array()).empty());

  const std::vector<std::string> labels = {"a", "b", "c"};
  EXPECT_EQ(bottomLabelAt(labels, 0), "a");
  // A fractional position is cut down, not rounded: 1.7 gives index 1.
  EXPECT_EQ(bottomLabelAt(labels, 1.7), "b");
  EXPECT_EQ(bottomLabelAt(labels, 2), "c");
  EXPECT_EQ(bottomLabelAt(labels, 3), "");
  // Cutting -0.5 towards zero would give index 0, so the sign has to be looked at first.
  EXPECT_EQ(bottomLabelAt(labels, -0.5), "");
  EXPECT_EQ(chartNumber(4.8, 1), "4.8");
  EXPECT_EQ(chartNumber(55, 0), "55");
  // Plain rounding to one decimal would print "-0.0" here.
  EXPECT_EQ(chartNumber(-0.04, 1), "0.0");
  EXPECT_EQ(barTooltip(barChartLayout(parseChartPoints(pointsOf({12.26}))), 0), "P0: 12.3");
  EXPECT_EQ(chartTitle(json{{"title", "销量"}}), "销量");
  EXPECT_EQ(chartTitle(json{{"title", 3}}), "");
}

TEST(ChartData, PieSharesAndColours) {
  auto slices = [](const std::string& text) { return parsePieSlices(json::parse(text)); };
  auto titles = [](const std::vector<PieSection>& s) {
    std::vector<std::string> out;
    for (const auto& x : s) out.push_back(x.title);
    return out;
  };
  // The total is 4, so the shares are 1/4, 1/4 and 2/4.
  const auto shares = pieSections(
      slices(R"([{"label":"甲","value":1},{"label":"乙","value":1},{"label":"丙","value":2}])"));
  EXPECT_EQ(titles(shares), (std::vector<std::string>{"25.0%", "25.0%", "50.0%"}));
  EXPECT_EQ(shares[2].legend, "丙: 2.0");
  EXPECT_EQ(titles(pieSections(slices(R"([{"label":"a","value":0},{"label":"b","value":0}])"))),
            (std::vector<std::string>{"0.0%", "0.0%"}));
  // Two values whose sum overflows a double still share half each.
  EXPECT_EQ(
      titles(pieSections(slices(R"([{"label":"a","value":1e308},{"label":"b","value":1e308}])"))),
      (std::vector<std::string>{"50.0%", "50.0%"}));

  json eleven = json::array();
  // Eleven slices are one more than the default colours, so index 10 starts again with the colour
  // of index 0.
  for (int i = 0; i < 11; ++i) eleven.push_back({{"label", std::to_string(i)}, {"value", 1}});
  const auto defaults = pieSections(parsePieSlices(eleven));
  EXPECT_EQ(defaults[0].color, 0xFF2196F3u);
  EXPECT_EQ(defaults[1].color, 0xFFF44336u);
  EXPECT_EQ(defaults[9].color, 0xFF3F51B5u);
  EXPECT_EQ(defaults[10].color, 0xFF2196F3u);

  struct ColourCase {
    std::optional<std::string> color;
    std::size_t index;
    ChartArgb expected;
  };
  // Malformed texts, eight digits included, give 0xFF2196F3 even at index 3, while an absent
  // colour takes the default of its own index.
  const std::vector<ColourCase> colours = {
      {"#FF5722", 3, 0xFFFF5722}, {"#ff5722", 3, 0xFFFF5722},    {"FF5722", 3, 0xFF2196F3},
      {"#FF572", 3, 0xFF2196F3},  {"#GG5722", 3, 0xFF2196F3},    {"#80FF5722", 3, 0xFF2196F3},
      {"", 4, 0xFF9C27B0},        {std::nullopt, 2, 0xFF4CAF50},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(pieSliceColor(c.index, c.color), c.expected) << c.color.value_or("(none)");
  }
}

// Extreme data lays out finitely and draws without leaving cairo in an error state.
TEST(ChartData, ExtremeValuesDrawWithoutNaN) {
  // The first pair's range, 2e308, exceeds the largest double; the second pair's sum does too.
  const std::vector<std::vector<double>> sets = {
      {1e308, -1e308}, {1e308, 1e308}, {-5, -50}, {0}, {1e-300, 2e-300}, {}};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 260);
  cairo_t* cr = cairo_create(surface);
  for (const auto& ys : sets) {
    const auto points = parseChartPoints(pointsOf(ys));
    const LineChartLayout line = lineChartLayout(points);
    const BarChartLayout bar = barChartLayout(points);
    for (double v : {line.minY, line.maxY, line.horizontalInterval, bar.top, bar.interval}) {
      EXPECT_TRUE(std::isfinite(v)) << ys.size();
    }
    paintLineChart(cr, 320, 260, line, {});
    paintBarChart(cr, 320, 260, bar, {}, 0);
    json pie = json::array();
    for (double y : ys) pie.push_back({{"label", "x"}, {"value", y}});
    paintPieChart(cr, 320, 260, pieSections(parsePieSlices(pie)));
    // A chart without any area must also draw without an error.
    paintBarChart(cr, 0, 0, bar, {}, 0);
    // A cairo context keeps its first error, so one check covers all the drawing above it.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
