/*
 * Works out the colours of a surface and turns them into style rules. The base scheme follows the
 * brightness, the theme's readable colours are laid over it, and schemeClass names the result and
 * registers rules that all start at that class, so surfaces with different colours can be on
 * screen together. Sizes and spacing that are the same for all schemes sit in the one shared
 * stylesheet.
 */
#include "features/agent_cards/views/agent_card_theme.h"

#include <cstdio>

#include "features/chat/views/text_bubble_style.h"
#include "ui/common/kit_css.h"
#include "ui/theme/palette.h"

namespace agent_cards {

namespace {

// The blue swatch: its 500 shade leads in light, its 200 shade in dark.
constexpr ui::Argb kCardBlue500 = 0xFF2196F3;
constexpr ui::Argb kCardBlue200 = 0xFF90CAF9;

// The palette argument is not needed: the one theme colour is written as @surface, which GTK looks
// up by name.
std::string cardCss(const ui::AppPalette&) {
  return R"(
.agent-card { padding: 10px; margin-top: 4px; border-radius: 4px; background-color: @surface; }
.agent-card-text { margin-top: 8px; margin-bottom: 8px; }
.a2ui-surface { margin-top: 4px; margin-bottom: 4px; }
.a2ui-card { padding: 12px; border-radius: 8px; }
.a2ui-text-h1 { font-size: 22px; font-weight: 700; }
.a2ui-text-h2 { font-size: 20px; font-weight: 700; }
.a2ui-text-h3 { font-size: 18px; font-weight: 700; }
.a2ui-text-h4 { font-size: 16px; font-weight: 700; }
.a2ui-text-h5 { font-size: 14px; font-weight: 700; }
.a2ui-text-body { font-size: 14px; }
.a2ui-text-caption { font-size: 12px; opacity: 0.7; }
.a2ui-input-label { font-size: 13px; opacity: 0.8; }
.a2ui-error { font-size: 12px; color: #E53935; }
.a2ui-chip { border-radius: 14px; padding: 2px 10px; }
.agent-chart-title { font-size: 16px; font-weight: 700; }
.agent-chart-legend { font-size: 12px; }
.agent-chart-empty { font-size: 14px; opacity: 0.7; }
)";
}

}  // namespace

// The values are primary, secondary, surface and onSurface in that order. Secondary starts out
// equal to primary, and surfaceSet keeps its default of false.
SurfaceScheme baseSurfaceScheme(bool dark) {
  if (dark) return {kCardBlue200, kCardBlue200, 0xFF273244, 0xFFF3F4F6};
  return {kCardBlue500, kCardBlue500, 0xFFF5F9FE, 0xFF1F2937};
}

SurfaceScheme surfaceScheme(const nlohmann::json& theme, bool dark) {
  SurfaceScheme s = baseSurfaceScheme(dark);
  if (!theme.is_object()) return s;
  // Writes the slot only when the key is present and reads as a colour, so a missing or unreadable
  // entry leaves the base colour standing.
  auto read = [&](const char* key, ui::Argb& slot) {
    auto it = theme.find(key);
    if (it == theme.end()) return false;
    if (auto c = chat::parseStyleColor(*it)) {
      slot = *c;
      return true;
    }
    return false;
  };
  read("primaryColor", s.primary);
  read("accentColor", s.secondary);
  // Remembers that the background was chosen, even if it equals the base colour, because
  // schemeClass then fills the whole surface and not just its cards.
  s.surfaceSet = read("backgroundColor", s.surface);
  read("textColor", s.onSurface);
  return s;
}

std::string schemeClass(const SurfaceScheme& scheme) {
  char name[96];
  // The name holds everything the rules depend on, so equal schemes share one class. The light
  // base scheme gives "a2ui-scheme-ff2196f3-ff2196f3-fff5f9fe-ff1f2937"; the "-s" suffix keeps a
  // chosen background apart from an identical base one.
  std::snprintf(name, sizeof name, "a2ui-scheme-%08x-%08x-%08x-%08x%s", scheme.primary,
                scheme.secondary, scheme.surface, scheme.onSurface, scheme.surfaceSet ? "-s" : "");
  const std::string cls = name;
  // Captures copies, so the rules do not depend on the caller's scheme still being alive.
  ui::ensureKitCss(cls, [cls, scheme](const ui::AppPalette&) {
    const std::string sel = "." + cls;
    // The label rule has a class and an element in its selector and so outranks the plain
    // .a2ui-error of the shared stylesheet. That is why the error colour is stated again below
    // with the scheme class in front.
    std::string css = sel + " label, " + sel + " .agent-chart { color: " +
                      ui::cssColor(scheme.onSurface) + "; }\n" + sel +
                      " .a2ui-icon { color: " + ui::cssColor(scheme.primary) + "; }\n" + sel +
                      " .a2ui-card { background-color: " + ui::cssColor(scheme.surface) + "; }\n" +
                      sel + " .a2ui-divider { background-color: " +
                      ui::cssColor(scheme.secondary) + "; min-height: 1px; min-width: 1px; }\n" +
                      sel + " .a2ui-text-h1, " + sel + " .a2ui-text-h2 { color: " +
                      ui::cssColor(scheme.primary) + "; }\n" + sel +
                      " .a2ui-error { color: #E53935; }\n" + sel +
                      " button.a2ui-button-primary { background-image: none; background-color: " +
                      ui::cssColor(scheme.primary) + "; }\n" + sel +
                      " button.a2ui-button-primary label { color: #FFFFFF; }\n" + sel +
                      " button.a2ui-button-primary:disabled { opacity: 0.45; }\n" + sel +
                      " button.a2ui-chip { transition: none; background-image: none; background-color: transparent; "
                      "border: 1px solid alpha(" + ui::cssColor(scheme.onSurface) + ", 0.3); }\n" +
                      sel + " button.a2ui-chip:checked { background-image: none; background-color: " +
                      ui::cssColor(scheme.primary) + "; border-color: " +
                      ui::cssColor(scheme.primary) + "; }\n" + sel +
                      " button.a2ui-chip:checked label { color: #FFFFFF; }\n";
    // Without a chosen background the surface gets no fill or padding of its own.
    if (scheme.surfaceSet) {
      css += sel + " { background-color: " + ui::cssColor(scheme.surface) +
             "; border-radius: 8px; padding: 8px; }\n";
    }
    return css;
  });
  return cls;
}

void addAgentCardCss() { ui::ensureKitCss("agent-card", cardCss); }

}  // namespace agent_cards
