// AgentCardStore: the states of the open chat's agent cards, by msgId, kept beside the
// chat's MessageListNotifier rather than in row widgets (rows are built and destroyed as
// the list scrolls), so a card scrolled away and back keeps its surfaces and what was
// entered in them. It follows the chat's list: a new version of a card's message feeds the
// card what was appended; a message that leaves the list releases its card. Opening
// another chat releases every card (reopening builds them again from their text); the
// session reset discards the store.
//
//   auto card = container.get(agent_cards::agentCardStoreProvider)->cardFor(message);
//
// Main loop only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "core/state/holder.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "features/agent_cards/agent_card_bubble.h"

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace chat {
class MessageList;
}

namespace agent_cards {

class AgentCardStore : public core::HolderBase {
 public:
  explicit AgentCardStore(core::Container& container);
  ~AgentCardStore() override;

  // The card of `message`: the kept one, or a new one set up from its text. A message that
  // is not in the open chat's list gets a card of its own that the store does not keep.
  std::shared_ptr<AgentCardBubble> cardFor(const core::MessageItem& message);
  // The kept card of `msgId`, null when there is none.
  std::shared_ptr<AgentCardBubble> find(const std::string& msgId) const;
  std::size_t size() const { return cards_.size(); }
  const std::string& chatId() const { return chatId_; }

 protected:
  void disposeImpl() override;

 private:
  void followCurrentChat();
  void onList(const chat::MessageList& list);
  void releaseAll();

  core::Container& container_;
  std::string chatId_;
  std::unordered_map<std::string, std::shared_ptr<AgentCardBubble>> cards_;
  core::Subscription chatSub_;
  core::Subscription listSub_;
};

extern const core::Provider<AgentCardStore> agentCardStoreProvider;

}  // namespace agent_cards
