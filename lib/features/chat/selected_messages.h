// The multi-select selection, one for the whole application: the selected messages in
// ascending sequence order, beside them a map marking every selected msgId and the list of
// the msgIds the user may recall, in selection order. Messages are told apart by msgId
// alone: local items of one chat can share a provisional sequence. Main loop only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace chat {

class SelectedMessagesNotifier : public core::Notifier<std::vector<core::MessageItem>> {
 public:
  SelectedMessagesNotifier();

  // Adds the message in sequence order (a message already selected is left as it is). It
  // counts as recallable when it is the user's own or `userLevel` (the user's level in
  // the chat) is 1 or more.
  void selectMessage(const core::MessageItem& message, int userLevel);
  // Drops exactly that msgId from the selection, the map and the id list (an unknown one
  // changes nothing).
  void deselectMessage(const core::MessageItem& message);
  // Empties the selection, the map and the id list.
  void clearSelection();

  const std::map<std::string, bool>& selectedIds() const { return selectedIds_; }
  const std::vector<std::string>& idList() const { return idList_; }

 private:
  std::map<std::string, bool> selectedIds_;
  std::vector<std::string> idList_;
};

extern const core::Provider<SelectedMessagesNotifier> selectedMessagesProvider;

}  // namespace chat
