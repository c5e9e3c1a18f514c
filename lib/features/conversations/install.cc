#include "features/conversations/install.h"

#include "app/app_container.h"
#include "app/nav/session_reset.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/account/sign_in.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/push_hub.h"
#include "features/conversations/views/conversation_actions.h"

namespace conversations {

namespace {

core::Task<void> reopenFirst(core::Container* container) {
  auto current = container->get(currentChatProvider);
  auto reopen = current->reopenFirstConversation();
  co_await std::move(reopen);
}

// Starts the reload and returns at once, as every caller of a refresh expects.
core::Task<void> refreshList() {
  app::appContainer().get(conversationListProvider)->refreshConversations();
  co_return;
}

void markOpenChatRead() {
  auto& container = app::appContainer();
  // Nothing to mark before the list exists (signed out, or not shown yet).
  if (!container.contains(conversationListProvider.name())) return;
  container.get(conversationListProvider)->markCurrentChatRead();
}

void resetConversationList(core::Container& container) {
  if (container.contains(conversationListProvider.name())) {
    container.get(conversationListProvider)->hub().cancelSubscriptions();
  }
  container.discard(conversationListProvider);
}

}  // namespace

void install() {
  account::setReopenFirstConversationSlot(
      [](core::Container& container) { return reopenFirst(&container); });
  auto& slots = app::shellSlots();
  slots.refreshConversations = &refreshList;
  slots.markOpenChatRead = &markOpenChatRead;

  using app::SessionResetStage;
  app::addSessionResetStep(SessionResetStage::conversationList, &resetConversationList);
  app::addSessionResetStep(SessionResetStage::currentChat,
                           [](core::Container& c) { c.discard(currentChatProvider); });
  app::addSessionResetStep(SessionResetStage::selectedChat,
                           [](core::Container& c) { c.discard(selectedChatIdProvider); });
  app::addSessionResetStep(SessionResetStage::openChatMentions,
                           [](core::Container& c) { c.discard(openChatAtRecordsProvider); });
  installPinnedConversations();
  registerPushHubResetSteps();
}

}  // namespace conversations
