#include "features/groups/install.h"

#include <gtkmm/widget.h>

#include "features/chat/chat_info_panels.h"
#include "features/groups/views/group_advanced_page.h"
#include "features/groups/views/group_property_dialogs.h"
#include "features/groups/views/msg_type_limit_dialog.h"

namespace groups {

void installGroupSettings() {
  chat::registerChatInfoSideView(
      chat::kPanelGroupAdvanced,
      [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
        return Gtk::make_managed<GroupAdvancedSettingsPage>(c, a.chatId);
      });
  chat::registerChatInfoDialog(
      chat::kDialogGroupText,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        GroupTextSettingDialog::show(context, c, a.chatId);
      });
  chat::registerChatInfoDialog(
      chat::kDialogAutoDelete,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        AutoDeleteSettingDialog::show(context, c, a.chatId);
      });
  chat::registerChatInfoDialog(
      chat::kDialogGroupKeyword,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        GroupKeywordDialog::show(context, c, a.chatId);
      });
  chat::registerChatInfoDialog(
      chat::kDialogGroupNickname,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        GroupNicknameDialog::show(context, c, a.chatId);
      });
  chat::registerChatInfoDialog(
      chat::kDialogMsgTypeLimit,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        MsgTypeLimitDialog::show(context, c, a.chatId, a.msgTypeLimit);
      });
}

}  // namespace groups
