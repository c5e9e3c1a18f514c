#include "ui/common/kit_css.h"

#include <set>

namespace ui {

void ensureKitCss(const std::string& id, CssBuilder builder) {
  static std::set<std::string> added;
  if (!added.insert(id).second) return;
  addThemeCss(id, std::move(builder));
  refreshThemeCss();
}

}  // namespace ui
