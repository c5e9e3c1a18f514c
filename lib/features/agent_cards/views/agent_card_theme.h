// The colours agent card surfaces are drawn in: a scheme derived from the blue swatch for
// the app's brightness, with the four colours a surface's createSurface theme may set.
//
//   agent_cards::SurfaceScheme s = agent_cards::surfaceScheme(definition->theme, dark);
//   widget.get_style_context()->add_class(agent_cards::schemeClass(s));
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ui/theme/palette.h"

namespace agent_cards {

struct SurfaceScheme {
  ui::Argb primary;
  ui::Argb secondary;
  ui::Argb surface;
  ui::Argb onSurface;
  bool surfaceSet = false;  // the surface's theme chose its background
  bool operator==(const SurfaceScheme&) const = default;
};

// The blue-seeded scheme of one brightness.
SurfaceScheme baseSurfaceScheme(bool dark);
// The base scheme with primaryColor, accentColor, backgroundColor and textColor of `theme`
// where they read as colours (chat::parseStyleColor).
SurfaceScheme surfaceScheme(const nlohmann::json& theme, bool dark);

// A style class that draws a surface in `scheme`; its rules are added once per scheme.
std::string schemeClass(const SurfaceScheme& scheme);

// The agent card stylesheet, added once.
void addAgentCardCss();

}  // namespace agent_cards
