// Pushed edits and accepted friend requests.
#include <utility>

#include "app/neighbours/address_book.h"
#include "core/state/container.h"
#include "features/contacts/address_book_holders.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_api.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/push_hub_internal.h"

namespace conversations::hub {

void onAppEvent(HubState& hub, const core::AppEvent& event) {
  if (event.type != core::AppEvent::kAgreeInviteApply) return;
  app::reloadAddressBookCache().detach();
  contacts::invalidateAddressBookHolders(hub.container);
  hub.list.refreshConversations();
}

core::Task<void> onMessageEdited(HubState* hub, core::MessageEdit edit) {
  // The edited content replaces the item's: the same bounds as a pushed message's.
  boundContentLists(edit.content);
  if (auto& slot = chatSlots().applyEdit) slot(hub->container, edit);
  if (openChatId(hub->container) == edit.chatId) {
    auto dismissed = dismissNotification(edit.chatId);
    co_await std::move(dismissed);
  }
  hub->list.refreshConversations();
}

}  // namespace conversations::hub
