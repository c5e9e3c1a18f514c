#include "features/calls/install.h"

#include <memory>
#include <optional>

#include "app/home/home_keys.h"
#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "core/async/completer.h"
#include "core/log/log.h"
#include "core/push/push_handlers.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_member_picker.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_overlay.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/in_call_page.h"
#include "features/calls/incoming_call_page.h"
#include "features/calls/live_rooms.h"
#include "features/calls/outgoing_call_page.h"
#include "features/calls/peer_session_manager.h"
#include "features/calls/room_page.h"
#include "features/calls/screen_source_picker.h"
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
  callPageFactories().roomPage = RoomPage::make;
  callPageFactories().incomingCallPage = [](core::Container&, const IncomingCallArgs& args) {
    if (auto* nav = app::navigator()) nav->push(std::make_unique<IncomingCallPage>(args));
  };
}

// The one-to-one call pages: the composer's call buttons and call bubbles open them, and
// the in-call page reads its statistics and shared screens from the parts beside it.
void installCallPages() {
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
  auto& inCall = inCallSlots();
  inCall.startStats = startCallStats;
  inCall.stopStats = stopCallStats;
  inCall.buildStatsOverlay = []() -> Gtk::Widget* { return new CallStatsOverlay(); };
  inCall.pickScreenSource =
      [](Gtk::Widget& context) -> core::Task<std::optional<std::string>> {
    core::Completer<std::optional<std::string>> chosen;
    openScreenSourcePicker(
        context,
        []() -> core::Task<void> {
          PeerSessionManager::instance().switchToCamera();
          co_return;
        },
        [chosen](DesktopSourcePtr source) {
          chosen.complete(source ? std::optional<std::string>(source->id) : std::nullopt);
        });
    try {
      co_return co_await chosen.task();
    } catch (const core::BrokenPromise&) {
      co_return std::nullopt;  // the picker went without an answer
    }
  };
}

void install() {
  app::shellSlots().initPeerSessionManager = initPeerSessionManager;
  installCallController();
  installCallPages();
  statsConnectionSlot() = [](std::shared_ptr<core::rtc::PeerConnection> connection) {
    CallStatsCollector::instance().setConnection(std::move(connection));
  };
}

}  // namespace calls
