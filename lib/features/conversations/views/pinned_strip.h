// PinnedConversationStrip: the pinned chats as round avatars above the conversation rows,
// wrapping left to right, each with the chat's unread pill and certification mark. A click
// opens the chat; the right-click menu moves the pin to the front or removes it. The strip
// follows stickyListProvider and each pin's pinnedUnreadCountProvider. Main loop only.
#pragma once

#include <gtkmm/flowbox.h>

#include <memory>
#include <vector>

#include "core/state/subscription.h"
#include "features/conversations/sticky_list.h"

namespace core {
class Container;
}

namespace conversations {

class PinItemView;

class PinnedConversationStrip : public Gtk::FlowBox {
 public:
  explicit PinnedConversationStrip(core::Container& container);
  ~PinnedConversationStrip() override;

  // The items shown, in order (for tests).
  std::vector<PinItemView*> items() const;

 private:
  void rebuild(const std::vector<StickyItem>& pins);

  core::Container& container_;
  std::vector<StickyItem> shown_;
  core::Subscription pinsSubscription_;
};

}  // namespace conversations
