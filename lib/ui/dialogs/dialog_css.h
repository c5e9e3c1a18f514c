// The stylesheet part of the dialog kit (sizes, fonts and colours of its CSS classes).
#pragma once

namespace ui {

// Registers the part on first use; every dialog widget calls it.
void ensureDialogCss();

}  // namespace ui
