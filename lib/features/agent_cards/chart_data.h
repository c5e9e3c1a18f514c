// What the chart items of agent cards draw, computed from a component's properties without
// any drawing: the points or slices of `data`, the value ranges, grid intervals, axis and
// section labels and the slice colours. The renderer (chart_paint.h) draws exactly these.
//
//   auto points = agent_cards::parseChartPoints(props["data"]);
//   agent_cards::LineChartLayout line = agent_cards::lineChartLayout(points);
//
// Bot data may be anything: values that are not finite count as 0 and values are bounded
// (kChartValueLimit), so no range is infinite and no interval is NaN.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace agent_cards {

using ChartArgb = std::uint32_t;

inline constexpr ChartArgb kChartBlue = 0xFF2196F3;
inline constexpr ChartArgb kChartBorderGrey = 0xFF9E9E9E;
inline constexpr double kChartBorderOpacity = 0.3;
inline constexpr double kChartAreaOpacity = 0.1;
inline constexpr int kLineChartHeight = 300;
inline constexpr int kBarChartHeight = 300;
inline constexpr int kPieChartHeight = 350;
// Values beyond this are drawn at it (its text keeps the value as sent).
inline constexpr double kChartValueLimit = 1e300;
// A chart draws at most this many points or slices.
inline constexpr std::size_t kChartMaxEntries = 100000;
inline constexpr char kChartNoData[] = "暂无数据";

struct ChartPoint {
  std::string x;
  double y = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct PieSlice {
  std::string label;
  double value = 0;
  std::optional<std::string> color;
  bool operator==(const PieSlice&) const = default;
};

// One record per object entry of `data`, in order (no records when it is not an array).
std::vector<ChartPoint> parseChartPoints(const nlohmann::json& data);
std::vector<PieSlice> parsePieSlices(const nlohmann::json& data);
// The `title` text, "" when it is missing or not text.
std::string chartTitle(const nlohmann::json& props);

// A value written with `decimals` digits after the point ("12.5", "-3").
std::string chartNumber(double value, int decimals);
// The bottom axis title at `value`: the label of position floor(value) when there is one.
std::string bottomLabelAt(const std::vector<std::string>& labels, double value);

struct LineChartLayout {
  std::vector<std::string> labels;  // label of position i
  std::vector<double> ys;           // spot i is (i, ys[i])
  double minX = 0, maxX = 0;
  double minY = 0, maxY = 0;      // the drawn range (padding included)
  double horizontalInterval = 1;  // between horizontal grid lines
  bool operator==(const LineChartLayout&) const = default;
};
LineChartLayout lineChartLayout(const std::vector<ChartPoint>& points);

struct BarChartLayout {
  std::vector<std::string> labels;
  std::vector<double> ys;  // bar i from 0 to ys[i]
  double top = 1;          // top of the value axis
  double interval = 0.2;   // between horizontal grid lines
  bool operator==(const BarChartLayout&) const = default;
};
BarChartLayout barChartLayout(const std::vector<ChartPoint>& points);
// "label: 12.5", what the tooltip of a bar says.
std::string barTooltip(const BarChartLayout& layout, std::size_t index);

struct PieSection {
  double value = 0;
  ChartArgb color = kChartBlue;
  std::string title;   // "25.0%"
  std::string legend;  // "label: 1.0"
  bool operator==(const PieSection&) const = default;
};
std::vector<PieSection> pieSections(const std::vector<PieSlice>& slices);
// The colour of slice `index` for its `color` text.
ChartArgb pieSliceColor(std::size_t index, const std::optional<std::string>& color);

}  // namespace agent_cards
