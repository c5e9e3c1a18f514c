#include "ui/theme/palette.h"

#include <cstdio>

namespace ui {

namespace {

constexpr double kLightIllustrationOpacity = 1.0;
constexpr double kDarkIllustrationOpacity = 0.3;

struct SlotValues {
  PaletteSlot slot;
  Argb light;
  Argb dark;
};

constexpr bool kFixed = true;
constexpr bool kSwitched = false;

// Every slot in declaration order with its light and dark value.
const std::vector<SlotValues>& slotTable() {
  static const std::vector<SlotValues> table = {
      {{"accent", &AppPalette::accent, kSwitched}, 0xFF8B5CF6, 0xFFA78BFA},
      {{"primary", &AppPalette::primary, kSwitched}, 0xFF8B5CF6, 0xFFA78BFA},
      {{"primarySoft", &AppPalette::primarySoft, kSwitched}, 0xFFEDE9FE, 0xFF5B21B6},
      {{"danger", &AppPalette::danger, kFixed}, 0xFFEF4444, 0xFFEF4444},
      {{"dangerSoft", &AppPalette::dangerSoft, kFixed}, 0x1AEF4444, 0x1AEF4444},
      {{"dangerStrong", &AppPalette::dangerStrong, kFixed}, 0xFFDC2626, 0xFFDC2626},
      {{"success", &AppPalette::success, kFixed}, 0xFF22C55E, 0xFF22C55E},
      {{"textSecondary", &AppPalette::textSecondary, kSwitched}, 0xFF374151, 0xFFF3F4F6},
      {{"textTertiary", &AppPalette::textTertiary, kSwitched}, 0xFF4B5563, 0xFFE5E7EB},
      {{"textHeading", &AppPalette::textHeading, kSwitched}, 0xFF1F2937, 0xFFF9FAFB},
      {{"textDisabled", &AppPalette::textDisabled, kFixed}, 0xFF9CA3AF, 0xFF9CA3AF},
      {{"textHint", &AppPalette::textHint, kSwitched}, 0xFF9CA3AF, 0xFF9CA3AF},
      {{"navItemSelected", &AppPalette::navItemSelected, kSwitched}, 0xFFF5F3FF, 0xFF5B21B6},
      {{"tagBackground", &AppPalette::tagBackground, kSwitched}, 0xFFE7E7FD, 0xFF4A4566},
      {{"cardTint", &AppPalette::cardTint, kSwitched}, 0xFFF6F6FF, 0xFF26252F},
      {{"surfaceMuted", &AppPalette::surfaceMuted, kSwitched}, 0xFFF9FAFB, 0xFF1F2937},
      {{"background", &AppPalette::background, kSwitched}, 0xFFF3F4F6, 0xFF111827},
      {{"neutralShade", &AppPalette::neutralShade, kFixed}, 0xFFD1D5DB, 0xFFD1D5DB},
      {{"chipMuted", &AppPalette::chipMuted, kSwitched}, 0xFFE5E7EB, 0xFF374151},
      {{"textEmpty", &AppPalette::textEmpty, kFixed}, 0xFF9CA3AF, 0xFF9CA3AF},
      {{"borderLight", &AppPalette::borderLight, kSwitched}, 0xFFE5E7EB, 0xFF374151},
      {{"separator", &AppPalette::separator, kSwitched}, 0xFFE5E7EB, 0xFF374151},
      {{"border", &AppPalette::border, kSwitched}, 0xFFE5E7EB, 0xFF374151},
      {{"hoverBackground", &AppPalette::hoverBackground, kSwitched}, 0xFFF5F3FF, 0xFF374151},
      {{"progressTrack", &AppPalette::progressTrack, kSwitched}, 0xFFF9FAFB, 0xFF374151},
      {{"mediaButtonBackground", &AppPalette::mediaButtonBackground, kSwitched},
       0xFFF3F4F6,
       0xFF374151},
      {{"info", &AppPalette::info, kFixed}, 0xFF3B82F6, 0xFF3B82F6},
      {{"infoSoft", &AppPalette::infoSoft, kSwitched}, 0xFFEFF6FF, 0xFF1E3A5F},
      {{"textPrimary", &AppPalette::textPrimary, kSwitched}, 0xFF111827, 0xFFF9FAFB},
      {{"surface", &AppPalette::surface, kSwitched}, 0xFFFFFFFF, 0xFF1F2937},
      {{"fadeTransparent", &AppPalette::fadeTransparent, kSwitched}, 0x00FFFFFF, 0x00000000},
      {{"inputText", &AppPalette::inputText, kSwitched}, 0xFF374151, 0xFFF9FAFB},
      {{"mutedForeground", &AppPalette::mutedForeground, kSwitched}, 0x8A000000, 0x8AFFFFFF},
      {{"memberAccent", &AppPalette::memberAccent, kFixed}, 0xFF991B1B, 0xFF991B1B},
      {{"textFaint", &AppPalette::textFaint, kSwitched}, 0x61000000, 0x61FFFFFF},
      {{"inputBackground", &AppPalette::inputBackground, kSwitched}, 0xFFF9FAFB, 0xFF374151},
      {{"inputBorder", &AppPalette::inputBorder, kSwitched}, 0xFFE5E7EB, 0xFF4B5563},
      {{"avatarRing", &AppPalette::avatarRing, kSwitched}, 0xFFFFFFFF, 0xFF1F2937},
      {{"shadowSoft", &AppPalette::shadowSoft, kSwitched}, 0x0A000000, 0x00000000},
      {{"textMuted", &AppPalette::textMuted, kSwitched}, 0xFF6B7280, 0xFF9CA3AF},
      {{"dialogSurface", &AppPalette::dialogSurface, kSwitched}, 0xFFFFFFFF, 0xFF1F2937},
      {{"sheetHeader", &AppPalette::sheetHeader, kSwitched}, 0xFFF9FAFB, 0xFF374151},
      {{"sheetIconTile", &AppPalette::sheetIconTile, kSwitched}, 0xFFF5F3FF, 0xFF5B21B6},
      {{"sheetTitle", &AppPalette::sheetTitle, kSwitched}, 0xFF111827, 0xFFF9FAFB},
      {{"sheetSubtitle", &AppPalette::sheetSubtitle, kSwitched}, 0xFF6B7280, 0xFF9CA3AF},
      {{"sheetCloseButton", &AppPalette::sheetCloseButton, kSwitched}, 0xFFF3F4F6, 0xFF374151},
      {{"dialogBorder", &AppPalette::dialogBorder, kSwitched}, 0xFFE5E7EB, 0xFF374151},
      {{"dialogShadow", &AppPalette::dialogShadow, kSwitched}, 0x1A000000, 0x00000000},
      {{"secondaryButton", &AppPalette::secondaryButton, kSwitched}, 0xFFFFFFFF, 0xFF374151},
      {{"secondaryButtonBorder", &AppPalette::secondaryButtonBorder, kSwitched},
       0xFFD1D5DB,
       0xFF4B5563},
      {{"itemHover", &AppPalette::itemHover, kSwitched}, 0xFFF3F4F6, 0xFF374151},
      {{"itemSelected", &AppPalette::itemSelected, kSwitched}, 0xFFF5F3FF, 0xFF5B21B6},
      {{"quoteBackground", &AppPalette::quoteBackground, kSwitched}, 0xFFE8E9EF, 0xFF2B3343},
      // Dark enough for white 12 px text on the light page (4.8:1).
      {{"tipBackground", &AppPalette::tipBackground, kSwitched}, 0xFF6B7280, 0xFF374151},
      {{"cardBackground", &AppPalette::cardBackground, kSwitched}, 0xFFFFFFFF, 0xFF1F2937},
      // Over a picture, whose colours do not follow the theme.
      {{"labelBackground", &AppPalette::labelBackground, kFixed}, 0x8A000000, 0x8A000000},
  };
  return table;
}

AppPalette buildSet(bool dark) {
  AppPalette p{};
  for (const auto& entry : slotTable()) p.*(entry.slot.field) = dark ? entry.dark : entry.light;
  p.illustrationOpacity = dark ? kDarkIllustrationOpacity : kLightIllustrationOpacity;
  return p;
}

AppPalette& current() {
  static AppPalette p = lightPalette();
  return p;
}

ChatThemeMode gApplied = ChatThemeMode::light;

}  // namespace

const AppPalette& lightPalette() {
  static const AppPalette p = buildSet(false);
  return p;
}

const AppPalette& darkPalette() {
  static const AppPalette p = buildSet(true);
  return p;
}

const AppPalette& palette() { return current(); }

void applyPalette(ChatThemeMode mode) {
  const AppPalette& set = mode == ChatThemeMode::dark ? darkPalette() : lightPalette();
  AppPalette& p = current();
  for (const auto& entry : slotTable()) {
    if (!entry.slot.fixed) p.*(entry.slot.field) = set.*(entry.slot.field);
  }
  p.illustrationOpacity = set.illustrationOpacity;
  gApplied = mode;
}

ChatThemeMode appliedPaletteMode() { return gApplied; }

const std::vector<PaletteSlot>& paletteSlots() {
  static const std::vector<PaletteSlot> slots = [] {
    std::vector<PaletteSlot> out;
    for (const auto& entry : slotTable()) out.push_back(entry.slot);
    return out;
  }();
  return slots;
}

ColorSwatch::ColorSwatch(Argb primary, std::vector<Shade> shades)
    : primary_(primary), shades_(std::move(shades)) {}

Argb ColorSwatch::shade(int level) const {
  for (const auto& s : shades_) {
    if (s.level == level) return s.color;
  }
  return primary_;
}

const ColorSwatch& primarySwatch() {
  static const ColorSwatch swatch(0xFF8B5CF6, {{50, 0xFFFAF5FF},
                                               {100, 0xFFF5F3FF},
                                               {200, 0xFFEDE9FE},
                                               {300, 0xFFDDD6FE},
                                               {400, 0xFFC4B5FD},
                                               {500, 0xFFA78BFA},
                                               {600, 0xFF8B5CF6},
                                               {700, 0xFF7C3AED},
                                               {800, 0xFF6D28D9},
                                               {900, 0xFF5B21B6}});
  return swatch;
}

std::string cssColor(Argb c) {
  char buf[48];
  const unsigned a = (c >> 24) & 0xFF;
  // Three decimals keep the alpha byte exact when GTK parses it back; written by hand so
  // the locale's decimal separator cannot creep in.
  const unsigned milli = (a * 1000 + 127) / 255;
  std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%u.%03u)", (c >> 16) & 0xFF, (c >> 8) & 0xFF,
                c & 0xFF, milli / 1000, milli % 1000);
  return buf;
}

}  // namespace ui
