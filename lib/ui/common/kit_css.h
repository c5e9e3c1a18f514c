// The kit's stylesheet parts: each widget family registers its classes once, before its
// first widget is built, and they take effect at once.
#pragma once

#include "ui/theme/theme_css.h"

namespace ui {

// addThemeCss(id, builder) on the first call for `id`, then a refresh of the stylesheet.
void ensureKitCss(const std::string& id, CssBuilder builder);

}  // namespace ui
