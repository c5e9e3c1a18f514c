/*
 * Builds the JSON bodies of the call requests and hands them to a posting helper, postWithDevice
 * for adding and inviting and postJsonOrEmpty for the rest. The functions are not coroutines
 * themselves: they return the helper's task, which the caller awaits or detaches.
 */
#include "features/calls/call_controller_api.h"

#include <nlohmann/json.hpp>

#include "core/api/quiet_post.h"
#include "features/calls/peer_signal.h"

namespace calls {

using nlohmann::ordered_json;

core::Task<std::string> liveBusyApi(std::string roomId) {
  return core::postJsonOrEmpty(kLiveBusyPath, ordered_json{{"roomId", std::move(roomId)}});
}

core::Task<std::string> liveAddApi(std::string roomId, std::string chatId) {
  // ordered_json keeps insertion order, so roomId is written before chatId; plain json would sort
  // the keys.
  return postWithDevice(kLiveAddPath,
                        ordered_json{{"roomId", std::move(roomId)}, {"chatId", std::move(chatId)}});
}

core::Task<std::string> liveInviteApi(std::string roomId, std::string userIds) {
  return postWithDevice(kLiveInvitePath, ordered_json{{"roomId", std::move(roomId)},
                                                      {"userIds", std::move(userIds)}});
}

core::Task<std::string> liveStreamInfoApi(std::string roomId) {
  return core::postJsonOrEmpty(kLiveStreamInfoPath, ordered_json{{"roomId", std::move(roomId)}});
}

core::Task<std::string> groupLiveRoomApi(std::string groupId) {
  return core::postJsonOrEmpty(kGroupLiveRoomPath, ordered_json{{"groupId", std::move(groupId)}});
}

}  // namespace calls
