// A2uiMessageBubble: the content view of a message of content type 14, an agent card. Its
// state (AgentCardBubble) lives in the open chat's AgentCardStore under the msgId, so the
// bubble follows the card as the message streams in and finds it again when its row is
// built anew. The card and the quote under a reply sit in the card's message menu. With no
// open chat it draws an empty box.
//
//   Gtk::Widget* w = Gtk::make_managed<agent_cards::A2uiMessageBubble>(container, message);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/models/message_item.h"
#include "core/state/subscription.h"
#include "features/agent_cards/agent_card_bubble.h"

namespace core {
class Container;
}

namespace app {
class ContextMenuRegion;
}

namespace agent_cards {

class AgentCardItemView;

class A2uiMessageBubble : public Gtk::Box {
 public:
  A2uiMessageBubble(core::Container& container, const core::MessageItem& message);
  ~A2uiMessageBubble() override;

  const std::shared_ptr<AgentCardBubble>& card() const { return card_; }
  // The item views, top to bottom.
  std::vector<AgentCardItemView*> itemViews() const;
  // The message menu around the card and its quote (null while no chat is open).
  app::ContextMenuRegion* menuRegion() const { return menu_; }

 private:
  void attach();
  void onChange(const CardChange& change);
  void syncItems();
  const core::MessageItem& newestMessage();

  core::Container& container_;
  core::MessageItem message_;
  std::shared_ptr<AgentCardBubble> card_;
  core::MessageItem newest_;
  Gtk::Box* cardBox_ = nullptr;
  app::ContextMenuRegion* menu_ = nullptr;
  std::vector<std::pair<std::string, AgentCardItemView*>> views_;
  core::Subscription cardSub_;
};

}  // namespace agent_cards
