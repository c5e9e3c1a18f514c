// The width classes and header accents of app dialogs.
#pragma once

#include <optional>
#include <string>

#include "ui/theme/palette.h"

namespace ui {

// Maximum widths 360, 480, 640, 800.
enum class AppDialogSize { sm, md, lg, xl };
// The header accent: `primary` is the palette's primary colour.
enum class AppDialogVariant { primary, success, warning, danger };

inline constexpr Argb kVariantSuccess = 0xFF22C55E;
inline constexpr Argb kVariantWarning = 0xFFF59E0B;
inline constexpr Argb kVariantDanger = 0xFFEF4444;

int maxWidthOf(AppDialogSize size);
// "AppDialogSize.sm", "AppDialogVariant.danger".
std::string toString(AppDialogSize size);
std::string toString(AppDialogVariant variant);

// The accent colour; absent: the palette's primary.
Argb variantColor(std::optional<AppDialogVariant> variant);

}  // namespace ui
