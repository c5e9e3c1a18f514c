#include "features/chat/install.h"

#include "features/chat/message_list.h"

namespace chat {

void install() {
  // --- Message lists and the chat list's scrolling ---
  installMessageListSlots();
}

}  // namespace chat
