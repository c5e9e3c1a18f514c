#include "features/calls/install.h"

#include <memory>

#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "core/log/log.h"
#include "features/calls/outgoing_call_page.h"
#include "features/calls/peer_session_manager.h"
#include "features/chat/call_slots.h"

namespace calls {

void install() {
  app::shellSlots().initPeerSessionManager = initPeerSessionManager;
  // The composer's call buttons and the one-to-one call bubbles.
  chat::callSlots().openCallPage = [](core::Container& container, Gtk::Widget&,
                                      const conversations::ConversationItem& conversation,
                                      const std::vector<std::string>& userIds, bool video) {
    auto* nav = app::navigator();
    if (!nav) return;
    try {
      nav->push(std::make_unique<OutgoingCallPage>(container,
                                                   OutgoingCallArgs{conversation, userIds, video}));
    } catch (const std::exception& e) {
      core::appLog(std::string("[calls] the call page cannot open: ") + e.what());
    }
  };
}

}  // namespace calls
