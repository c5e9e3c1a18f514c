#include "features/install_all.h"

#include "features/account/install.h"
#include "features/agent_cards/install.h"
#include "features/bots/bot_forward_webhook.h"
#include "features/bots/install.h"
#include "features/calls/install.h"
#include "features/bots/llm/bot_settings_chooser.h"
#include "features/bots/panels/bot_side_list.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/install.h"
#include "features/community/install.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/install.h"
#include "features/contacts/install.h"
#include "features/contacts/pages/install_pages.h"
#include "features/conversations/install.h"
#include "features/files/disk_install.h"
#include "features/files/install.h"
#include "features/files/transfer_service.h"
#include "features/files/views/transfer_page.h"
#include "features/files/webdav_install.h"
#include "features/groups/install.h"
#include "features/groups/views/group_category_picker.h"
#include "features/me/chat_link/raffle_chat_link.h"
#include "features/me/dashboard/dashboard_install.h"
#include "features/me/install.h"
#include "features/me/settings_dialog/settings_dialog_install.h"

namespace features {

void installAll() {
  account::install();
  contacts::install();
  conversations::install();
  chat::install();
  agent_cards::install();
  composer::install();
  files::install();
  files::installWebdavMounts();
  files::installChatDisk();
  contacts::installPages();
  groups::install();
  bots::install();
  // The composer's clicked instruction sends post the developer's test event; the composer
  // sits below the bots feature and cannot reach it itself.
  composer::composerInputSlots().forwardToTestWebhook = &bots::forwardToTestWebhook;
  bots::installLlmSettings();
  bots::installBotSidePanels();
  me::install();
  me::installRaffleChatLink();
  me::installSettingsDialog();
  community::install();
  me::installDashboard();
  calls::install();
  files::installFileTransfer();
  files::installFileTransferPage();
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
