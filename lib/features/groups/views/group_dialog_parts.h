// What the group setting dialogs share: their stylesheet, the plain dialog card and the way
// a save ends in a dialog that may have gone meanwhile. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Box;
class Widget;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace groups {

void addGroupSettingsCss();

// The plain rounded card of the small dialogs, `width` by `height`.
Gtk::Box* groupDialogCard(int width, int height);
// "关 闭" (closes `route`) and `saveLabel` (calls `save`) side by side, centred.
Gtk::Box* groupDialogButtons(ui::DialogRoute& route, const std::string& saveLabel,
                             std::function<void()> save);

// Runs `save` to its end whatever happens to the dialog (an accepted change is published
// either way), then hands its outcome to `done` only while `alive` still exists.
void finishGroupSave(core::Task<bool> save, std::weak_ptr<bool> alive,
                     std::function<void(bool)> done);

}  // namespace groups
