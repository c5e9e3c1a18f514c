#include "features/agent_cards/chart_items.h"

#include <string>

namespace agent_cards {

namespace {

using chartoj = nlohmann::ordered_json;

chartoj chartTyped(const char* type, const char* description) {
  chartoj o;
  o["type"] = type;
  o["description"] = description;
  return o;
}

chartoj chartPointSchema() {
  chartoj point;
  point["type"] = "object";
  point["properties"]["x"] = chartTyped("string", "X轴标签");
  point["properties"]["y"] = chartTyped("number", "Y轴数值");
  point["required"] = chartoj::array({"x", "y"});
  return point;
}

chartoj chartSliceSchema() {
  chartoj slice;
  slice["type"] = "object";
  slice["properties"]["label"] = chartTyped("string", "数据标签");
  slice["properties"]["value"] = chartTyped("number", "数据值");
  slice["properties"]["color"] = chartTyped("string", "颜色（十六进制，如 #FF5722）");
  slice["required"] = chartoj::array({"label", "value"});
  return slice;
}

a2ui::CatalogItem chartItem(const char* name, const char* description, chartoj entry) {
  chartoj data = chartTyped("array", "数据点列表");
  data["items"] = std::move(entry);
  chartoj schema;
  schema["type"] = "object";
  schema["description"] = description;
  schema["properties"]["title"] = chartTyped("string", "图表标题");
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
