// The chart renderer of agent cards, on cairo and Pango (no widgets): axes with their
// titles, grid, border, a line with dots and the area below it, rounded bars with the
// tooltip of the bar under the pointer, and a pie with a centre hole, gaps between its
// sections and their share titles. It draws the layouts of chart_data.h as they are and
// keeps its own arithmetic finite (an empty or flat range draws in the middle).
//
//   agent_cards::paintLineChart(cr, width, height, layout, ink);
#pragma once

#include <cairo.h>

#include <vector>

#include "features/agent_cards/chart_data.h"

namespace agent_cards {

// The colours a chart takes from its theme: axis titles, and grid lines.
struct ChartInk {
  ChartArgb text = 0xFF212121;
  ChartArgb grid = 0x33000000;
};

inline constexpr double kChartLeftReserved = 40;
inline constexpr double kChartBottomReserved = 30;
inline constexpr double kChartBarWidth = 20;
inline constexpr double kPieHoleRadius = 40;
inline constexpr double kPieSectionRadius = 80;

void paintLineChart(cairo_t* cr, double width, double height, const LineChartLayout& layout,
                    const ChartInk& ink);
// `hoverBar`: the bar whose tooltip shows (-1: none).
void paintBarChart(cairo_t* cr, double width, double height, const BarChartLayout& layout,
                   const ChartInk& ink, int hoverBar);
// The bar whose column holds the point (x, y) of a chart of that size, or -1.
int barChartHit(double width, double height, const BarChartLayout& layout, double x, double y);
void paintPieChart(cairo_t* cr, double width, double height,
                   const std::vector<PieSection>& sections);

}  // namespace agent_cards
