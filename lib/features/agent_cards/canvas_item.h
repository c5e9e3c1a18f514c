// The drawing item of the agent catalog, "CustomPaint": its data schema (a canvas size, a
// background colour and drawing elements of nine kinds). The card view draws it with
// buildCanvasView (views/canvas_view.h).
#pragma once

#include "features/agent_cards/a2ui/surface_controller.h"

namespace agent_cards {

a2ui::CatalogItem customPaintItem();

}  // namespace agent_cards
