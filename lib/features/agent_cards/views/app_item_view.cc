/*
 * Maps a component type to a new managed widget by exact, case-sensitive name. The three chart
 * types share one class and differ only in the kind passed to it.
 */
#include "features/agent_cards/views/app_item_view.h"

#include "features/agent_cards/views/canvas_view.h"
#include "features/agent_cards/views/chart_view.h"

namespace agent_cards {

AppItemView* makeAppItemView(const std::string& type) {
  if (type == "LineChart") return Gtk::make_managed<ChartView>(ChartKind::line);
  if (type == "BarChart") return Gtk::make_managed<ChartView>(ChartKind::bar);
  if (type == "PieChart") return Gtk::make_managed<ChartView>(ChartKind::pie);
  if (type == "CustomPaint") return Gtk::make_managed<CanvasView>();
  return nullptr;
}

}  // namespace agent_cards
