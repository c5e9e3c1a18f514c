// The stylesheet part of the kit's small controls.
#pragma once

namespace ui {

void ensureControlsCss();

}  // namespace ui
