#include "features/install_all.h"

#include "features/account/install.h"
#include "features/agent_cards/install.h"
#include "features/bots/install.h"
#include "features/chat/install.h"
#include "features/community/install.h"
#include "features/composer/install.h"
#include "features/contacts/install.h"
#include "features/contacts/pages/install_pages.h"
#include "features/conversations/install.h"
#include "features/files/install.h"
#include "features/groups/install.h"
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
  me::install();
  me::installRaffleChatLink();
  community::install();
}

}  // namespace features
