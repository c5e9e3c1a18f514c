// CurrentChatNotifier: the open chat. Its state is the very row object of the conversation
// list (or null), so changes the list makes to the row are seen through it. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace conversations {

class CurrentChatNotifier : public core::Notifier<ConversationRow> {
 public:
  explicit CurrentChatNotifier(core::Container& container);

  // Stops voice playback, moves the row's mention records to openChatAtRecordsProvider (for
  // the chat already open: adds those not there yet, keeping the others), clears its unread
  // count and mention mark, makes the row current and highlighted, and loads its context
  // (none of it waited for).
  void openChat(ConversationRow conversation);
  // The loads of an opened chat (the message view fills them in; see chat_slots.h).
  void loadChatContext(const ConversationRow& conversation);

  // Home tab; the server moves the chat to the top (a failure ends here and reaches the
  // caller); the row, or the first row after a reload when the chat has none; to the top;
  // counts cleared; opened; highlighted.
  core::Task<void> openChatById(std::string chatId);
  // Reloads the list and opens its first row; an empty list, or a chat opened while the
  // list loaded, leaves the current chat.
  core::Task<void> reopenFirstConversation();

 protected:
  void onDispose() override;

 private:
  core::Container& container_;
  // False once disposed: openChatById and reopenFirstConversation stop at their next step.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Counts the openings: a reload can tell whether a chat was opened while it ran.
  std::uint64_t openings_ = 0;
};

extern const core::Provider<CurrentChatNotifier> currentChatProvider;

// The open chat's row, or null.
ConversationRow currentChat(core::Container& container);

}  // namespace conversations
