// The two ways into a call that the message view and the composer's toolbar share: the
// group room flow of the call controller and the one-to-one outgoing call page. The calls
// feature fills them at start-up; while one is empty a use of it is only logged.
//
//   chat::startOrJoinVoiceRoom(container, widget, chatId, proto::CT_GROUP, msgId);
//   chat::openCallPage(container, widget, *chat, {chat->chatId}, /*video=*/true);
//
// Main loop only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

struct CallSlots {
  // Joins the room `roomId` of a group call (asking first while it runs), or, without a room
  // id, lets the user pick members for a new one; refusals are the controller's toasts.
  std::function<void(core::Container& container, Gtk::Widget& context, const std::string& chatId,
                     proto::ChatType chatType, const std::string& roomId, bool directJoin)>
      startOrJoinVoiceRoom;
  // Pushes the outgoing call page towards `invitedUserIds` of `conversation`.
  std::function<void(core::Container& container, Gtk::Widget& context,
                     const conversations::ConversationItem& conversation,
                     const std::vector<std::string>& invitedUserIds, bool video)>
      openCallPage;
};

CallSlots& callSlots();

void startOrJoinVoiceRoom(core::Container& container, Gtk::Widget& context,
                          const std::string& chatId, proto::ChatType chatType,
                          const std::string& roomId, bool directJoin = false);
void openCallPage(core::Container& container, Gtk::Widget& context,
                  const conversations::ConversationItem& conversation,
                  const std::vector<std::string>& invitedUserIds, bool video);

}  // namespace chat
