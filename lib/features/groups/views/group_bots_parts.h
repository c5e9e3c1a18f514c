// What the group bot list, the bot permission dialog and the instruction settings share:
// their stylesheet, the side page's header and the small icon buttons. Main loop only.
#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Box;
class Button;
}  // namespace Gtk

namespace groups {

void addGroupBotsCss();

// The header of the views beside the chat information page: the back arrow (runs `onBack`)
// and the title.
Gtk::Box* groupSideHeader(const std::string& title, std::function<void()> onBack);
// A flat icon button whose hover text is also its accessible name.
Gtk::Button* groupBotsIconButton(const char* icon, const std::string& text, const char* cssClass);

}  // namespace groups
