// The chat pane's header: the title block (name, live indicator, bot badges, member or user
// count) and the action buttons. Built again whenever the chat's information changes.
// Main loop only.
#pragma once

#include <string>
#include <vector>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;
struct ChatRef;

// An icon-only flat button; `name` is its accessible name, `tooltip` (may be empty) its
// tooltip.
Gtk::Button* makeIconButton(const std::string& iconName, int pixelSize, const std::string& name,
                            const std::string& tooltip = "");

// What the title shows: the remark of a one-to-one chat, else the chat name.
std::string chatTitleText(const ChatRef& chat, const ChatInfo& info);

// The header's action buttons, left to right, by accessible name: "清除上下文",
// "机器人设置", "群文件挂载", "分享", "更多".
std::vector<std::string> chatHeaderActions(const ChatRef& chat, const ChatInfo& info);

Gtk::Widget* buildChatTitle(core::Container& container, const ChatRef& chat, const ChatInfo& info);
Gtk::Widget* buildChatHeader(core::Container& container, const ChatRef& chat, const ChatInfo& info);

// Opens the home frame's end drawer with the chat information page.
void openChatInfoDrawer();

}  // namespace chat
