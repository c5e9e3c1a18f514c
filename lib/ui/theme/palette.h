// AppPalette: the process-wide colour slots every screen draws with.
//
//   const ui::AppPalette& p = ui::palette();
//   label.override_color(ui::toGdk(p.textPrimary));        // or, better, CSS: @textPrimary
//   ui::applyPalette(ui::ChatThemeMode::dark);              // the root view does this
//
// Each slot is a 32-bit ARGB colour (0xAARRGGBB). Slots start at their light values;
// applyPalette() stores the light or the dark set into every switched slot (fixed slots
// keep one value in both sets). The CSS provider (theme_css.h) publishes every slot as a
// named colour, so stylesheets say `color: @textHint;`. Main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

using Argb = std::uint32_t;

// The user's appearance choice; the index is what the preference "darkMode" stores.
enum class ChatThemeMode { light = 0, dark = 1, system = 2 };

struct AppPalette {
  Argb accent;
  Argb primary;
  Argb primarySoft;
  Argb danger;        // fixed
  Argb dangerSoft;    // fixed
  Argb dangerStrong;  // fixed
  Argb success;       // fixed
  Argb textSecondary;
  Argb textTertiary;
  Argb textHeading;
  Argb textDisabled;  // fixed
  Argb textHint;
  Argb navItemSelected;
  Argb tagBackground;
  Argb cardTint;
  Argb surfaceMuted;
  Argb background;
  Argb neutralShade;  // fixed
  Argb chipMuted;
  Argb textEmpty;  // fixed
  Argb borderLight;
  Argb separator;
  Argb border;
  Argb hoverBackground;
  Argb progressTrack;
  Argb mediaButtonBackground;
  Argb info;  // fixed
  Argb infoSoft;
  Argb textPrimary;
  Argb surface;
  Argb fadeTransparent;
  Argb inputText;
  Argb mutedForeground;
  Argb memberAccent;  // fixed
  Argb textFaint;
  Argb inputBackground;
  Argb inputBorder;
  Argb avatarRing;
  Argb shadowSoft;
  Argb textMuted;
  Argb dialogSurface;
  Argb sheetHeader;
  Argb sheetIconTile;
  Argb sheetTitle;
  Argb sheetSubtitle;
  Argb sheetCloseButton;
  Argb dialogBorder;
  Argb dialogShadow;
  Argb secondaryButton;
  Argb secondaryButtonBorder;
  Argb itemHover;
  Argb itemSelected;
  // The chat's own slots for the colours its rows name without a value.
  Argb quoteBackground;  // the quote box under a reply
  Argb tipBackground;    // the group notices between messages (white text on it)
  Argb cardBackground;   // message cards and bubbles; also text on coloured chips
  Argb labelBackground;  // fixed: small labels over pictures and video frames

  // Opacity of the dashboard's decorative images: 1.0 light, 0.3 dark.
  double illustrationOpacity;

  bool operator==(const AppPalette&) const = default;
};

// The current slots.
const AppPalette& palette();
// The two sets, for tests and previews.
const AppPalette& lightPalette();
const AppPalette& darkPalette();

// dark: the dark set; light and system: the light set. Nothing else happens.
void applyPalette(ChatThemeMode mode);
// The set last applied (light before the first call).
ChatThemeMode appliedPaletteMode();

// One slot by name, in declaration order: for CSS generation and tests.
struct PaletteSlot {
  const char* name;
  Argb AppPalette::*field;
  bool fixed;
};
const std::vector<PaletteSlot>& paletteSlots();

// The fixed ten-shade swatch of the primary colour (50, 100, 200, ..., 900).
class ColorSwatch {
 public:
  struct Shade {
    int level;
    Argb color;
  };
  ColorSwatch(Argb primary, std::vector<Shade> shades);
  Argb primary() const { return primary_; }
  // The colour of a shade level; the primary value for a level the swatch does not have.
  Argb shade(int level) const;
  Argb operator[](int level) const { return shade(level); }
  const std::vector<Shade>& shades() const { return shades_; }

 private:
  Argb primary_;
  std::vector<Shade> shades_;
};
const ColorSwatch& primarySwatch();

// Channel helpers.
constexpr double alphaOf(Argb c) { return ((c >> 24) & 0xFF) / 255.0; }
constexpr double redOf(Argb c) { return ((c >> 16) & 0xFF) / 255.0; }
constexpr double greenOf(Argb c) { return ((c >> 8) & 0xFF) / 255.0; }
constexpr double blueOf(Argb c) { return (c & 0xFF) / 255.0; }

// "rgba(139,92,246,1)" for stylesheets.
std::string cssColor(Argb c);

}  // namespace ui
