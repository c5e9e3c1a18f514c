#include "features/install_all.h"

#include "features/account/install.h"
#include "features/agent_cards/install.h"
#include "features/bots/install.h"
#include "features/bots/llm/bot_settings_chooser.h"
#include "features/bots/panels/bot_side_list.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/install.h"
#include "features/community/install.h"
#include "features/composer/install.h"
#include "features/contacts/install.h"
#include "features/contacts/pages/install_pages.h"
#include "features/conversations/install.h"
#include "features/files/install.h"
#include "features/groups/install.h"
#include "features/groups/views/group_category_picker.h"
#include "features/me/chat_link/raffle_chat_link.h"
#include "features/me/install.h"

namespace features {

void installAll() {
  account::install();
  contacts::install();
  conversations::install();
  chat::install();
  agent_cards::install();
  composer::install();
  files::install();
  contacts::installPages();
  groups::install();
  bots::install();
  bots::installLlmSettings();
  bots::installBotSidePanels();
  me::install();
  me::installRaffleChatLink();
  community::install();
  // The chat information page's "分类" row picks with the groups' category picker; the
  // chat feature sits below groups and cannot reach it itself.
  chat::groupCategoryPickerSlot() = [](core::Container&, Gtk::Widget& context,
                                       chat::GroupCategoryPicked picked) {
    groups::showGroupCategoryPicker(context, [picked](const groups::GroupCategoryChoice& choice) {
      picked(groups::categoryTextOf(choice), groups::categoryIdOf(choice));
    });
  };
}

}  // namespace features
