// Chart data from outside: points and slices parsed, laid out and drawn onto a small image
// surface. Nothing throws, every range and interval is finite, every share title is a
// number, and cairo never ends in an error state.
#include "features/agent_cards/chart_data.h"

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/json_text.h"
#include "features/agent_cards/chart_paint.h"
#include "support/font_cache.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const nlohmann::json value = core::parseJson(fuzz::bytesOf(data, size));
  if (value.is_discarded()) return 0;
  const nlohmann::json& d = value.is_object() && value.contains("data") ? value["data"] : value;
  using namespace agent_cards;
  const auto points = parseChartPoints(d);
  const LineChartLayout line = lineChartLayout(points);
  const BarChartLayout bar = barChartLayout(points);
  for (double v : {line.minY, line.maxY, line.horizontalInterval, bar.top, bar.interval}) {
    fuzz::check(std::isfinite(v), "a chart range or interval that is not finite");
  }
  const auto sections = pieSections(parsePieSlices(d));
  for (const auto& s : sections) {
    fuzz::check(
        s.title.find("nan") == std::string::npos && s.title.find("inf") == std::string::npos,
        "a share that is no number");
  }
  (void)chartTitle(value);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 80);
  cairo_t* cr = cairo_create(surface);
  paintLineChart(cr, 96, 80, line, {});
  paintBarChart(cr, 96, 80, bar, {}, points.empty() ? -1 : 0);
  (void)barChartHit(96, 80, bar, 48, 40);
  paintPieChart(cr, 96, 80, sections);
  fuzz::check(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "a chart left cairo in an error state");
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
