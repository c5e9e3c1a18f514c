#include "features/conversations/current_chat.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/nav/nav_state.h"
#include "core/state/container.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_api.h"
#include "features/conversations/conversation_list.h"

namespace conversations {

CurrentChatNotifier::CurrentChatNotifier(core::Container& container)
    : Notifier(ConversationRow{}, "current chat disposed"), container_(container) {}

void CurrentChatNotifier::onDispose() { *alive_ = false; }

void CurrentChatNotifier::openChat(ConversationRow conversation) {
  if (!conversation) return;
  ++openings_;
  auto& slots = chatSlots();
  if (slots.stopVoicePlayback) slots.stopVoicePlayback(container_);
  // However the chat changes (a row, a reload that opens the first row, a link), what was
  // chosen in the last chat's composer stays behind; the same chat opened again keeps it.
  const ConversationRow previous = state();
  if ((!previous || previous->chatId != conversation->chatId) && slots.resetComposerPopups) {
    slots.resetComposerPopups(container_);
  }
  auto mentions = container_.get(openChatAtRecordsProvider);
  if (previous && previous->chatId == conversation->chatId) {
    // The open chat again (a tap on its row, a reload that opens the first row): its records
    // were taken over when it opened and stay until tapped; a reloaded row brings the
    // server's records once more, so only those not up yet are added.
    std::vector<proto::AtRecord> records = mentions->get();
    for (proto::AtRecord& record : conversation->atRecords) {
      const bool up = std::any_of(records.begin(), records.end(), [&](const proto::AtRecord& r) {
        return r.sequence() == record.sequence();
      });
      if (!up) records.push_back(std::move(record));
    }
    mentions->set(std::move(records));
  } else {
    mentions->set(std::move(conversation->atRecords));
  }
  conversation->atRecords.clear();
  // Every path that opens a chat (a row, a pin, a link, the first row after sign-in or a
  // reload) leaves it read and highlighted alike; the row may be one of an earlier load.
  if (container_.contains(conversationListProvider.name())) {
    container_.get(conversationListProvider)->markConversationOpened(conversation->chatId);
  }
  conversation->unreadCount = 0;
  conversation->isAt = 0;
  setState(conversation);
  container_.get(selectedChatIdProvider)->set(conversation->chatId);
  loadChatContext(conversation);
}

void CurrentChatNotifier::loadChatContext(const ConversationRow& conversation) {
  if (auto& load = chatSlots().loadChatContext) load(container_, conversation);
}

core::Task<void> CurrentChatNotifier::openChatById(std::string chatId) {
  auto alive = alive_;
  // Held across the waits: a sign-out meanwhile discards it, and it must stay readable.
  auto list = container_.get(conversationListProvider);
  container_.get(app::selectTabProvider)->set(app::SelectTab::home);

  auto sort = changeConversationSort(chatId);
  co_await std::move(sort);
  if (!*alive) co_return;

  ConversationRow row;
  const int i = list->indexOfConversation(chatId);
  if (i < 0) {
    // The server now lists the chat first; a list still without it opens nothing rather
    // than whichever chat happens to lead.
    auto reload = list->reloadConversations();
    ConversationRows rows = co_await std::move(reload);
    if (!*alive) co_return;
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&](const ConversationRow& r) { return r->chatId == chatId; });
    if (found == rows.end()) co_return;
    row = *found;
  } else {
    row = list->rows()[i];
  }

  list->bringConversationToTop(chatId);
  // openChat clears the row's counts and highlights the chat.
  openChat(row);
}

core::Task<void> CurrentChatNotifier::reopenFirstConversation() {
  auto alive = alive_;
  auto list = container_.get(conversationListProvider);
  const std::uint64_t openings = openings_;
  auto reload = list->reloadConversations();
  co_await std::move(reload);
  if (!*alive || list->rows().empty()) co_return;
  // A chat opened meanwhile (a tap, the list view's own first load after sign-in) is the
  // one to show; a late answer must not take it away.
  if (openings_ != openings) co_return;
  openChat(list->rows().front());
}

const core::Provider<CurrentChatNotifier> currentChatProvider{
    "currentChatProvider",
    [](core::Container& c) { return core::makeHolder<CurrentChatNotifier>(c); }};

ConversationRow currentChat(core::Container& container) {
  return container.get(currentChatProvider)->state();
}

}  // namespace conversations
