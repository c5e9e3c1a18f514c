#include "features/calls/install.h"

#include "app/home/home_keys.h"
#include "app/shell/shell_slots.h"
#include "core/log/log.h"
#include "core/push/push_handlers.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_member_picker.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/live_rooms.h"
#include "features/calls/peer_session_manager.h"
#include "features/chat/call_slots.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/chat_slots.h"

namespace calls {

void installCallController() {
  // The hub and the shell hand over invitations without a container: the controller lives
  // in the home frame's.
  app::shellSlots().handleCallInvite = [](const app::CallInvite& invite) {
    if (core::Container* home = app::homeFrameRef()) {
      callController(*home).handleCallInvite(invite);
    } else {
      core::appLog("[calls] an invitation before the home frame was dropped");
    }
  };
  conversations::chatSlots().dismissCallBanner = [](core::Container& c,
                                                    const core::LiveMessage& message) {
    callController(c).dismissCallBanner(message);
  };
  auto& push = core::pushHandlers();
  push.obtainCallController = [](core::Container& c) { callController(c); };
  push.groupLiveInvite = [](core::Container& c, const core::GroupLiveInvite& invite) {
    callController(c).handleGroupLiveInvite(invite);
  };
  chat::callSlots().startOrJoinVoiceRoom = [](core::Container& c, Gtk::Widget&,
                                              const std::string& chatId, proto::ChatType type,
                                              const std::string& roomId, bool directJoin) {
    callController(c).startOrJoinVoiceRoom(chatId, type, roomId, directJoin);
  };
  chat::chatPageSlots().openGroupLiveRooms = [](core::Container& c, const std::string& groupId) {
    openGroupRoomsList(c, groupId).detach();
  };
  chat::chatLoadSlots().loadGroupLiveRooms = [](core::Container& c, const std::string& groupId) {
    loadGroupLiveRooms(c, groupId).detach();
  };
  callPageFactories().memberPickerDialog = CallMemberPicker::showDialog;
}

void install() {
  app::shellSlots().initPeerSessionManager = initPeerSessionManager;
  installCallController();
  statsConnectionSlot() = [](std::shared_ptr<core::rtc::PeerConnection> connection) {
    CallStatsCollector::instance().setConnection(std::move(connection));
  };
}

}  // namespace calls
