// The chart items of the agent catalog: "LineChart", "BarChart" and "PieChart", each with
// its data schema (a title and a list of points or slices); the card view draws them with
// ChartView (views/chart_view.h).
#pragma once

#include "features/agent_cards/a2ui/surface_controller.h"

namespace agent_cards {

a2ui::CatalogItem lineChartItem();
a2ui::CatalogItem barChartItem();
a2ui::CatalogItem pieChartItem();

}  // namespace agent_cards
