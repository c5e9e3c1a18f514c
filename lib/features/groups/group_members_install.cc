/*
 * Connects the group member pages to the chat info side panel. Each panel key gets a factory that
 * builds its page for the conversation it is handed, so no page exists until a factory is called.
 * The member holders are also tied to the session reset, because they are kept per group in the
 * container and not by the pages.
 */
#include <gtkmm/widget.h>

#include "app/nav/session_reset.h"
#include "features/chat/chat_info_panels.h"
#include "features/groups/group_members.h"
#include "features/groups/install.h"
#include "features/groups/views/group_admin_list_page.h"
#include "features/groups/views/group_invite_pages.h"
#include "features/groups/views/group_member_list_page.h"
#include "features/groups/views/group_transfer_owner_page.h"

namespace groups {

void installGroupMembers() {
  chat::registerChatInfoSideView(
      chat::kPanelGroupMember,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        // A managed widget is deleted by the parent it is added to, so whoever receives the
        // pointer must add it to one and not delete it.
        return Gtk::make_managed<GroupMemberListPage>(c, a.conversation);
      });
  chat::registerChatInfoSideView(
      chat::kPanelGroupManager,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<GroupAdminListPage>(c, a.conversation);
      });
  chat::registerChatInfoSideView(
      chat::kPanelSelectFriend,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<InviteFriendsPage>(c, a.conversation);
      });
  chat::registerChatInfoSideView(
      chat::kSubPanelSelectBot,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<InviteBotPage>(c, a.conversation);
      });
  chat::registerChatInfoSideView(
      chat::kPanelGroupTransfer,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        // TransferOwnerPage serves two panels; only the mode passed here and in the next factory
        // tells them apart.
        return Gtk::make_managed<TransferOwnerPage>(c, a.conversation, kModeGroupTransfer);
      });
  chat::registerChatInfoSideView(
      chat::kSubPanelSelectMember,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<TransferOwnerPage>(c, a.conversation, kModeSelectMember);
      });
  app::addSessionResetStep(app::SessionResetStage::groupAdmins, discardGroupMemberHolders);
}

}  // namespace groups
