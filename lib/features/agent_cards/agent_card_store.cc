/*
 * Keeps a map of card states in step with the message list of the open chat. Two subscriptions
 * drive it: a change of the current chat releases the old cards and moves to the new chat's list,
 * and a change of that list feeds the kept cards or releases those whose message is gone. cardFor
 * keeps a card only when its message is in that list, so onList can look it up again by msgId.
 */
#include "features/agent_cards/agent_card_store.h"

#include <vector>

#include "features/agent_cards/agent_action_report.h"

#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"

namespace agent_cards {

const core::Provider<AgentCardStore> agentCardStoreProvider{
    "agentCardStoreProvider",
    [](core::Container& c) { return core::makeHolder<AgentCardStore>(c); }};

AgentCardStore::AgentCardStore(core::Container& container) : container_(container) {
  followCurrentChat();
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { followCurrentChat(); });
}

AgentCardStore::~AgentCardStore() { releaseAll(); }

// The subscriptions go first, so that no chat or list change arrives while the cards are being
// released.
void AgentCardStore::disposeImpl() {
  chatSub_.reset();
  listSub_.reset();
  releaseAll();
}

void AgentCardStore::followCurrentChat() {
  const auto row = conversations::currentChat(container_);
  const std::string next = row ? row->chatId : std::string();
  // A change to the row of the same chat must not cost the cards their state, so nothing happens
  // while the list is already followed or no chat is open.
  if (next == chatId_ && (listSub_.active() || next.empty())) return;
  releaseAll();
  listSub_.reset();
  chatId_ = next;
  if (chatId_.empty()) return;
  listSub_ = container_.get(chat::messageListProvider, chatId_)
                 ->listen([this](const chat::MessageList& list) { onList(list); });
}

void AgentCardStore::onList(const chat::MessageList&) {
  if (cards_.empty()) return;
  auto list = container_.get(chat::messageListProvider, chatId_);
  // Ids are collected here and erased after the loop, because erasing an entry inside it would
  // invalidate the loop's iterator.
  std::vector<std::string> gone;
  for (auto& [msgId, card] : cards_) {
    const auto message = list->findMessage(msgId);
    if (!message || message->contentType != proto::CONTENT_TYPE_A2UI) {
      gone.push_back(msgId);
      continue;
    }
    card->onAgentMessageUpdated(message->content.text());
  }
  for (const auto& msgId : gone) {
    if (auto it = cards_.find(msgId); it != cards_.end()) {
      it->second->release();
      cards_.erase(it);
    }
  }
}

std::shared_ptr<AgentCardBubble> AgentCardStore::find(const std::string& msgId) const {
  auto it = cards_.find(msgId);
  return it == cards_.end() ? nullptr : it->second;
}

std::shared_ptr<AgentCardBubble> AgentCardStore::cardFor(const core::MessageItem& message) {
  if (auto kept = find(message.msgId)) {
    kept->onAgentMessageUpdated(message.content.text());
    return kept;
  }
  // The list's record is the newest version (a row may be built from an older one).
  chat::MessageRef listed;
  // Without a listed message the card is built from the row's own text and belongs to the caller
  // alone; onList and releaseAll do not reach it.
  if (!disposed() && !chatId_.empty() && !message.msgId.empty()) {
    listed = container_.get(chat::messageListProvider, chatId_)->findMessage(message.msgId);
  }
  auto card = std::make_shared<AgentCardBubble>(listed ? listed->content.text()
                                                       : message.content.text());
  card->attachAgentSurfaces();
  // Parsing waits until this loop turn is over, so the handler set here is in place before any
  // surface exists. It copies the ids but holds the container by pointer, so the container must
  // outlive the card's submits.
  card->setSubmitHandler([container = &container_, msgId = message.msgId,
                          senderId = message.senderId](const a2ui::SubmitEvent& e) {
    onSurfaceSubmit(submitMessageOf(e), ReportTarget{container, msgId, senderId});
  });
  if (listed) cards_.emplace(message.msgId, card);
  return card;
}

void AgentCardStore::releaseAll() {
  // The map is emptied before any card is released, so code that release() sets off finds no
  // half-released cards in the store.
  auto cards = std::move(cards_);
  cards_.clear();
  for (auto& [id, card] : cards) card->release();
}

}  // namespace agent_cards
