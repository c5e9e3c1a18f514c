/*
 * Turns chart JSON into records, and the records into the plain numbers and strings a painter
 * needs. An object entry with a missing or non-numeric value is kept with the value 0, so it still
 * takes its position on the axis. The line and bar layouts bound values to kChartValueLimit before
 * they work out ranges and grid intervals; the pie sections use the parsed values and sum them in
 * a wider type.
 */
#include "features/agent_cards/chart_data.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace agent_cards {

namespace {

constexpr double kChartPadShare = 0.1;
constexpr int kChartGridLines = 5;
constexpr std::array<ChartArgb, 10> kPieDefaultColors = {
    0xFF2196F3, 0xFFF44336, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0,
    0xFF009688, 0xFFE91E63, 0xFFFFC107, 0xFF00BCD4, 0xFF3F51B5};

std::string chartTextOf(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return "";
  // A label that is a number, a boolean or a nested value becomes its JSON text, so an x of 2024
  // reads "2024".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

double chartValueOf(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  // A JSON value built in code can hold NaN or infinity, which would spoil every minimum, maximum
  // and sum it enters.
  return std::isfinite(v) ? v : 0;
}

// At a limit of 1e300 the widest span is 2e300, and with its padding it still stays well below the
// largest double, about 1.8e308.
double chartBounded(double v) { return std::clamp(v, -kChartValueLimit, kChartValueLimit); }

bool chartHexDigits(const std::string& s, std::size_t from) {
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::vector<ChartPoint> parseChartPoints(const nlohmann::json& data) {
  std::vector<ChartPoint> out;
  if (!data.is_array()) return out;
  for (const auto& entry : data) {
    if (out.size() >= kChartMaxEntries) break;
    if (!entry.is_object()) continue;
    out.push_back({chartTextOf(entry, "x"), chartValueOf(entry, "y")});
  }
  return out;
}

std::vector<PieSlice> parsePieSlices(const nlohmann::json& data) {
  std::vector<PieSlice> out;
  if (!data.is_array()) return out;
  for (const auto& entry : data) {
    if (out.size() >= kChartMaxEntries) break;
    if (!entry.is_object()) continue;
    PieSlice slice{chartTextOf(entry, "label"), chartValueOf(entry, "value"), std::nullopt};
    auto color = entry.find("color");
    if (color != entry.end() && color->is_string()) slice.color = color->get<std::string>();
    out.push_back(std::move(slice));
  }
  return out;
}

std::string chartTitle(const nlohmann::json& props) {
  auto it = props.find("title");
  return it != props.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string chartNumber(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // The first call only measures: "%f" writes a value near 1e300 with about 300 digits, too many
  // for a small fixed buffer. The extra byte holds the terminator and is cut off again below.
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string out(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.*f", decimals, value);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  // "-0.0" reads as "0.0".
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string bottomLabelAt(const std::vector<std::string>& labels, double value) {
  if (!std::isfinite(value)) return "";
  const double position = std::floor(value);
  // The bounds are compared as doubles before the cast, since converting an out-of-range double to
  // an integer is undefined. 1.7 gives the label of position 1; -0.2 floors to -1 and gives none.
  if (position < 0 || position >= static_cast<double>(labels.size())) return "";
  return labels[static_cast<std::size_t>(position)];
}

LineChartLayout lineChartLayout(const std::vector<ChartPoint>& points) {
  LineChartLayout out;
  if (points.empty()) return out;
  // The range starts from the first value and not from 0, so a line between 100 and 110 fills the
  // plot instead of lying flat at its top.
  double minY = chartBounded(points.front().y);
  double maxY = minY;
  for (const auto& p : points) {
    out.labels.push_back(p.x);
    out.ys.push_back(chartBounded(p.y));
    minY = std::min(minY, out.ys.back());
    maxY = std::max(maxY, out.ys.back());
  }
  // Values 10 and 20 give a pad of 1, a range of 9 to 21 and an interval of 12 / 5 = 2.4. Equal
  // values would leave an empty range, so the pad becomes 1: all 5s are drawn from 4 to 6.
  double pad = kChartPadShare * (maxY - minY);
  if (pad == 0) pad = 1;
  out.minX = 0;
  out.maxX = static_cast<double>(points.size() - 1);
  out.minY = minY - pad;
  out.maxY = maxY + pad;
  out.horizontalInterval = (maxY - minY + 2 * pad) / kChartGridLines;
  return out;
}

BarChartLayout barChartLayout(const std::vector<ChartPoint>& points) {
  BarChartLayout out;
  if (points.empty()) return out;
  double maxY = chartBounded(points.front().y);
  for (const auto& p : points) {
    out.labels.push_back(p.x);
    out.ys.push_back(chartBounded(p.y));
    maxY = std::max(maxY, out.ys.back());
  }
  // Bars start at 0, so the pad follows the largest value and not the span: a maximum of 50 gives
  // a top of 55 and an interval of 11.
  double pad = kChartPadShare * maxY;
  if (pad == 0) pad = 1;
  out.top = maxY + pad;
  out.interval = (maxY + pad) / kChartGridLines;
  return out;
}

std::string barTooltip(const BarChartLayout& layout, std::size_t index) {
  // One check covers both lists, because barChartLayout fills labels and ys in step.
  if (index >= layout.ys.size()) return "";
  return layout.labels[index] + ": " + chartNumber(layout.ys[index], 1);
}

ChartArgb pieSliceColor(std::size_t index, const std::optional<std::string>& color) {
  // The palette repeats: slice 10 gets the colour of slice 0.
  if (!color || color->empty()) return kPieDefaultColors[index % kPieDefaultColors.size()];
  // Only "#" with exactly six hex digits gets through, so std::stoul cannot throw: "#FF5722"
  // becomes 0xFFFF5722. Other text, such as "red" or "#F52", falls to blue.
  if (color->size() == 7 && (*color)[0] == '#' && chartHexDigits(*color, 1)) {
    return 0xFF000000u | static_cast<ChartArgb>(std::stoul(color->substr(1), nullptr, 16));
  }
  return kChartBlue;
}

std::vector<PieSection> pieSections(const std::vector<PieSlice>& slices) {
  // A long double holds the sum of any doubles without overflow.
  long double total = 0;
  for (const auto& s : slices) total += s.value;
  std::vector<PieSection> out;
  out.reserve(slices.size());
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const PieSlice& s = slices[i];
    // Values 1 and 3 give 25.0% and 75.0%. The test on the total also avoids a division by zero
    // when every value is 0.
    const long double share = total > 0 ? s.value / total * 100 : 0;
    out.push_back({s.value, pieSliceColor(i, s.color),
                   chartNumber(static_cast<double>(share), 1) + "%",
                   s.label + ": " + chartNumber(s.value, 1)});
  }
  return out;
}

}  // namespace agent_cards
