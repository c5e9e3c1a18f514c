/*
 * Builds the catalog entries of the three charts as JSON schemas. Each public function picks the
 * schema of one data entry and passes it to chartItem, which sets it into the shared frame of an
 * optional title and a required `data` array. The property names are the keys that the parsers in
 * chart_data.cc look up, so a rename has to be made in both places.
 */
#include "features/agent_cards/chart_items.h"

#include <string>

#include "features/agent_cards/a2ui/item_schema.h"

namespace agent_cards {

namespace {

using chartoj = nlohmann::ordered_json;

chartoj chartPointSchema() {
  chartoj point;
  point["type"] = "object";
  point["properties"]["x"] = a2ui::describedType("string", "X轴标签");
  point["properties"]["y"] = a2ui::describedType("number", "Y轴数值");
  point["required"] = chartoj::array({"x", "y"});
  return point;
}

chartoj chartSliceSchema() {
  chartoj slice;
  slice["type"] = "object";
  slice["properties"]["label"] = a2ui::describedType("string", "数据标签");
  slice["properties"]["value"] = a2ui::describedType("number", "数据值");
  slice["properties"]["color"] = a2ui::describedType("string", "颜色（十六进制，如 #FF5722）");
  // `color` is left out of the required keys because pieSliceColor picks a palette colour when
  // there is none.
  slice["required"] = chartoj::array({"label", "value"});
  return slice;
}

a2ui::CatalogItem chartItem(const char* name, const char* description, chartoj entry) {
  chartoj data = a2ui::describedType("array", "数据点列表");
  data["items"] = std::move(entry);
  chartoj schema;
  schema["type"] = "object";
  schema["description"] = description;
  schema["properties"]["title"] = a2ui::describedType("string", "图表标题");
  schema["properties"]["data"] = std::move(data);
  schema["required"] = chartoj::array({"data"});
  return {name, schema, false};
}

}  // namespace

a2ui::CatalogItem lineChartItem() {
  return chartItem("LineChart", "折线图组件，用于展示数据趋势", chartPointSchema());
}

a2ui::CatalogItem barChartItem() {
  return chartItem("BarChart", "柱状图组件，用于展示数据对比", chartPointSchema());
}

a2ui::CatalogItem pieChartItem() {
  return chartItem("PieChart", "饼图组件，用于展示数据占比", chartSliceSchema());
}

}  // namespace agent_cards
