// A drawing component from outside: parsed and painted onto a small image surface.
// Nothing throws or hangs, the element cap holds, and cairo never ends in an error state
// (its errors are sticky: one bad value would blank everything after it).
#include "features/agent_cards/canvas_spec.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/text/json_text.h"
#include "features/agent_cards/canvas_painter.h"
#include "support/font_cache.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const nlohmann::json props = core::parseJson(fuzz::bytesOf(data, size));
  if (props.is_discarded()) return 0;
  auto spec = std::make_shared<const agent_cards::CanvasSpec>(agent_cards::parseCanvasSpec(props));
  fuzz::check(spec->elements.size() <= agent_cards::kCanvasMaxElements,
              "more elements than the cap");
  const double side = agent_cards::canvasSide(spec->width);
  fuzz::check(side >= 0 && side <= agent_cards::kCanvasMaxSide, "a side outside its bounds");
  if (props.is_object() && props.contains("elements") && props["elements"].is_array() &&
      !props["elements"].empty() && props["elements"][0].is_object()) {
    (void)agent_cards::parseCanvasElement(props["elements"][0]);
  }
  agent_cards::CanvasElementPainter painter(spec);
  fuzz::check(!painter.shouldRepaint(agent_cards::CanvasElementPainter(spec)),
              "a painter repaints against its own data");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  painter.paint(cr);
  fuzz::check(cairo_status(cr) == CAIRO_STATUS_SUCCESS, "painting left cairo in an error state");
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
