#include "features/chat/chat_info_panels.h"
#include "features/groups/install.h"
#include "features/groups/views/group_tag_list_page.h"

namespace groups {

void installGroupTags() {
  chat::registerChatInfoDialog(
      chat::kDialogGroupTags,
      [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
        GroupTagListPage::show(context, c, a.chatId);
      });
}

}  // namespace groups
