#include "ui/theme/palette.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
  const char* name;
  ui::Argb light;
  ui::Argb dark;
  bool fixed;
};

// Every slot with the values the two sets must hold.
const Expected kSlots[] = {
    {"accent", 0xFF8B5CF6, 0xFFA78BFA, false},
    {"primary", 0xFF8B5CF6, 0xFFA78BFA, false},
    {"primarySoft", 0xFFEDE9FE, 0xFF5B21B6, false},
    {"danger", 0xFFEF4444, 0xFFEF4444, true},
    {"dangerSoft", 0x1AEF4444, 0x1AEF4444, true},
    {"dangerStrong", 0xFFDC2626, 0xFFDC2626, true},
    {"success", 0xFF22C55E, 0xFF22C55E, true},
    {"textSecondary", 0xFF374151, 0xFFF3F4F6, false},
    {"textTertiary", 0xFF4B5563, 0xFFE5E7EB, false},
    {"textHeading", 0xFF1F2937, 0xFFF9FAFB, false},
    {"textDisabled", 0xFF9CA3AF, 0xFF9CA3AF, true},
    {"textHint", 0xFF9CA3AF, 0xFF9CA3AF, false},
    {"navItemSelected", 0xFFF5F3FF, 0xFF5B21B6, false},
    {"tagBackground", 0xFFE7E7FD, 0xFF4A4566, false},
    {"cardTint", 0xFFF6F6FF, 0xFF26252F, false},
    {"surfaceMuted", 0xFFF9FAFB, 0xFF1F2937, false},
    {"background", 0xFFF3F4F6, 0xFF111827, false},
    {"neutralShade", 0xFFD1D5DB, 0xFFD1D5DB, true},
    {"chipMuted", 0xFFE5E7EB, 0xFF374151, false},
    {"textEmpty", 0xFF9CA3AF, 0xFF9CA3AF, true},
    {"borderLight", 0xFFE5E7EB, 0xFF374151, false},
    {"separator", 0xFFE5E7EB, 0xFF374151, false},
    {"border", 0xFFE5E7EB, 0xFF374151, false},
    {"hoverBackground", 0xFFF5F3FF, 0xFF374151, false},
    {"progressTrack", 0xFFF9FAFB, 0xFF374151, false},
    {"mediaButtonBackground", 0xFFF3F4F6, 0xFF374151, false},
    {"info", 0xFF3B82F6, 0xFF3B82F6, true},
    {"infoSoft", 0xFFEFF6FF, 0xFF1E3A5F, false},
    {"textPrimary", 0xFF111827, 0xFFF9FAFB, false},
    {"surface", 0xFFFFFFFF, 0xFF1F2937, false},
    {"fadeTransparent", 0x00FFFFFF, 0x00000000, false},
    {"inputText", 0xFF374151, 0xFFF9FAFB, false},
    {"mutedForeground", 0x8A000000, 0x8AFFFFFF, false},
    {"memberAccent", 0xFF991B1B, 0xFF991B1B, true},
    {"textFaint", 0x61000000, 0x61FFFFFF, false},
    {"inputBackground", 0xFFF9FAFB, 0xFF374151, false},
    {"inputBorder", 0xFFE5E7EB, 0xFF4B5563, false},
    {"avatarRing", 0xFFFFFFFF, 0xFF1F2937, false},
    {"shadowSoft", 0x0A000000, 0x00000000, false},
    {"textMuted", 0xFF6B7280, 0xFF9CA3AF, false},
    {"dialogSurface", 0xFFFFFFFF, 0xFF1F2937, false},
    {"sheetHeader", 0xFFF9FAFB, 0xFF374151, false},
    {"sheetIconTile", 0xFFF5F3FF, 0xFF5B21B6, false},
    {"sheetTitle", 0xFF111827, 0xFFF9FAFB, false},
    {"sheetSubtitle", 0xFF6B7280, 0xFF9CA3AF, false},
    {"sheetCloseButton", 0xFFF3F4F6, 0xFF374151, false},
    {"dialogBorder", 0xFFE5E7EB, 0xFF374151, false},
    {"dialogShadow", 0x1A000000, 0x00000000, false},
    {"secondaryButton", 0xFFFFFFFF, 0xFF374151, false},
    {"secondaryButtonBorder", 0xFFD1D5DB, 0xFF4B5563, false},
    {"itemHover", 0xFFF3F4F6, 0xFF374151, false},
    {"itemSelected", 0xFFF5F3FF, 0xFF5B21B6, false},
    {"quoteBackground", 0xFFE8E9EF, 0xFF2B3343, false},
    {"tipBackground", 0xFF6B7280, 0xFF374151, false},
    {"cardBackground", 0xFFFFFFFF, 0xFF1F2937, false},
    {"labelBackground", 0x8A000000, 0x8A000000, true},
};

const ui::PaletteSlot* slotNamed(const std::string& name) {
  for (const auto& slot : ui::paletteSlots()) {
    if (name == slot.name) return &slot;
  }
  return nullptr;
}

class PaletteTest : public ::testing::Test {
 protected:
  void TearDown() override { ui::applyPalette(ui::ChatThemeMode::light); }
};

TEST_F(PaletteTest, SlotsAreDeclaredInOrderWithTheirFixedMarks) {
  ASSERT_EQ(ui::paletteSlots().size(), std::size(kSlots));
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    EXPECT_STREQ(ui::paletteSlots()[i].name, kSlots[i].name);
    EXPECT_EQ(ui::paletteSlots()[i].fixed, kSlots[i].fixed) << kSlots[i].name;
  }
}

TEST_F(PaletteTest, DarkThenLightRestoresEverySlotAndTheOpacity) {
  EXPECT_EQ(ui::palette(), ui::lightPalette());  // the start is light
  ui::applyPalette(ui::ChatThemeMode::dark);
  for (const auto& e : kSlots) {
    EXPECT_EQ(ui::palette().*(slotNamed(e.name)->field), e.dark) << e.name;
  }
  EXPECT_DOUBLE_EQ(ui::palette().illustrationOpacity, 0.3);

  ui::applyPalette(ui::ChatThemeMode::light);
  for (const auto& e : kSlots) {
    EXPECT_EQ(ui::palette().*(slotNamed(e.name)->field), e.light) << e.name;
  }
  EXPECT_DOUBLE_EQ(ui::palette().illustrationOpacity, 1.0);
}

TEST_F(PaletteTest, SystemUsesTheLightSet) {
  ui::applyPalette(ui::ChatThemeMode::dark);
  ui::applyPalette(ui::ChatThemeMode::system);
  EXPECT_EQ(ui::palette(), ui::lightPalette());
  EXPECT_EQ(ui::appliedPaletteMode(), ui::ChatThemeMode::system);
}

TEST_F(PaletteTest, PrimarySwatch) {
  const auto& s = ui::primarySwatch();
  EXPECT_EQ(s.primary(), 0xFF8B5CF6u);
  const std::pair<int, ui::Argb> shades[] = {
      {50, 0xFFFAF5FF},  {100, 0xFFF5F3FF}, {200, 0xFFEDE9FE}, {300, 0xFFDDD6FE},
      {400, 0xFFC4B5FD}, {500, 0xFFA78BFA}, {600, 0xFF8B5CF6}, {700, 0xFF7C3AED},
      {800, 0xFF6D28D9}, {900, 0xFF5B21B6}};
  for (auto [level, color] : shades) EXPECT_EQ(s[level], color) << level;
  EXPECT_EQ(s.shades().size(), std::size(shades));
  ui::applyPalette(ui::ChatThemeMode::dark);
  EXPECT_EQ(ui::primarySwatch()[600], 0xFF8B5CF6u);  // the swatch never switches
}

TEST_F(PaletteTest, CssColorKeepsEveryChannel) {
  EXPECT_EQ(ui::cssColor(0xFF8B5CF6), "rgba(139,92,246,1.000)");
  EXPECT_EQ(ui::cssColor(0x8A000000), "rgba(0,0,0,0.541)");
  EXPECT_EQ(ui::cssColor(0x00FFFFFF), "rgba(255,255,255,0.000)");
  EXPECT_EQ(ui::cssColor(0x1AEF4444), "rgba(239,68,68,0.102)");
}

}  // namespace
