/*
 * Registers a factory for each of the two bot side panels, so the chat information page can build
 * them by panel key; each factory returns a managed widget, which its parent container then owns.
 */
#include <gtkmm/widget.h>

#include "features/bots/panels/bot_followers_page.h"
#include "features/bots/panels/bot_groups_page.h"
#include "features/chat/chat_info_panels.h"

namespace bots {

void installBotSidePanels() {
  chat::registerChatInfoSideView(
      chat::kPanelBotFollowers,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<BotFollowersPage>(c, a.conversation);
      });
  chat::registerChatInfoSideView(
      chat::kPanelBotJoinGroup,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<BotGroupsPage>(c, a.conversation);
      });
}

}  // namespace bots
