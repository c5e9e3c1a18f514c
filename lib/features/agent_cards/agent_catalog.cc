/*
 * Builds the catalog that agent cards are drawn from, by extending the basic catalog with the
 * chart, drawing and image items. The chart and drawing items come from their own builders, while
 * the image item's schema is put together here. buildAgentCatalog makes a new catalog at each call
 * and keeps no state.
 */
#include "features/agent_cards/agent_catalog.h"

#include <string>

#include "features/agent_cards/a2ui/item_schema.h"
#include "features/agent_cards/canvas_item.h"
#include "features/agent_cards/chart_items.h"

namespace agent_cards {

a2ui::CatalogItem imageItem() {
  using oj = nlohmann::ordered_json;
  // ordered_json keeps keys in the order they are assigned, so moving these lines changes the
  // order in the written schema.
  oj url;
  url["description"] = "Asset path (e.g. assets/...) or network URL (e.g. https://...)";
  url["$ref"] = a2ui::commonTypeRef("DynamicString");
  oj fit;
  fit["type"] = "string";
  fit["description"] = "How the image should be inscribed into the box.";
  fit["enum"] = {"fill", "contain", "cover", "fitWidth", "fitHeight", "none", "scaleDown"};
  oj variant;
  variant["type"] = "string";
  // The hints become one description string, each on a line of its own; their names repeat the
  // enum below, so change both together.
  std::string text = "A hint for the image size and style. One of:";
  for (const char* line : {"- icon: Small square icon.", "- avatar: Circular avatar image.",
                           "- smallFeature: Small feature image.",
                           "- mediumFeature: Medium feature image.",
                           "- largeFeature: Large feature image.",
                           "- header: Full-width, full bleed, header image."}) {
    text += std::string("\n      ") + line;
  }
  variant["description"] = text;
  variant["enum"] = {"icon", "avatar", "smallFeature", "mediumFeature", "largeFeature", "header"};
  oj schema;
  schema["type"] = "object";
  schema["description"] = "A UI element for displaying image data from a URL or asset path.";
  schema["properties"]["url"] = url;
  schema["properties"]["fit"] = fit;
  schema["properties"]["variant"] = variant;
  return {"Image", schema, false};
}

std::vector<a2ui::CatalogItem> appCatalogItems() {
  return {lineChartItem(), barChartItem(), pieChartItem(), customPaintItem(), imageItem()};
}

a2ui::Catalog buildAgentCatalog() { return a2ui::extendCatalog(a2ui::basicCatalog(), appCatalogItems()); }

}  // namespace agent_cards
