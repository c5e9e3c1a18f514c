/*
 * Keeps one slot table for the whole process, made with empty slots on the first call, and two
 * state providers that start as closed and as an empty list.
 */
#include "features/chat/views/chat_page_slots.h"

namespace chat {

ChatPageSlots& chatPageSlots() {
  static ChatPageSlots slots;
  return slots;
}

const core::Provider<core::StateHolder<bool>> searchPanelOpenProvider =
    core::stateProvider("searchPanelOpenProvider", false);

const core::FamilyProvider<core::StateHolder<LiveRoomList>> groupLiveRoomsProvider{
    "groupLiveRoomsProvider", [](core::Container&, const std::string&) {
      return core::makeHolder<core::StateHolder<LiveRoomList>>(LiveRoomList{});
    }};

}  // namespace chat
