#include "ui/dialogs/dialog_types.h"

namespace ui {

int maxWidthOf(AppDialogSize size) {
  switch (size) {
    case AppDialogSize::sm:
      return 360;
    case AppDialogSize::md:
      return 480;
    case AppDialogSize::lg:
      return 640;
    case AppDialogSize::xl:
      return 800;
  }
  return 360;
}

std::string toString(AppDialogSize size) {
  static constexpr const char* kNames[] = {"sm", "md", "lg", "xl"};
  return std::string("AppDialogSize.") + kNames[static_cast<int>(size)];
}

std::string toString(AppDialogVariant variant) {
  static constexpr const char* kNames[] = {"primary", "success", "warning", "danger"};
  return std::string("AppDialogVariant.") + kNames[static_cast<int>(variant)];
}

Argb variantColor(std::optional<AppDialogVariant> variant) {
  if (!variant) return palette().primary;
  switch (*variant) {
    case AppDialogVariant::primary:
      return palette().primary;
    case AppDialogVariant::success:
      return kVariantSuccess;
    case AppDialogVariant::warning:
      return kVariantWarning;
    case AppDialogVariant::danger:
      return kVariantDanger;
  }
  return palette().primary;
}

}  // namespace ui
