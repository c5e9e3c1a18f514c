/*
 * Registers one builder for each of two chat info side panels. When called, a builder makes a page
 * for the given chat id with Gtk::make_managed, so the widget that takes the page in also deletes
 * it.
 */
#include <gtkmm/widget.h>

#include "features/chat/chat_info_panels.h"
#include "features/groups/install.h"
#include "features/groups/views/group_bots_page.h"
#include "features/groups/views/group_instruction_page.h"

namespace groups {

void installGroupBots() {
  chat::registerChatInfoSideView(
      chat::kPanelGroupBot,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<GroupBotListPage>(c, a.chatId);
      });
  chat::registerChatInfoSideView(
      chat::kPanelBotInstruction,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<GroupInstructionSettingsPage>(c, a.chatId);
      });
}

}  // namespace groups
