// The call controller's, the member picker's and the rooms list's requests. Each is a JSON
// POST; a failure is logged and gives "". Join tokens and stream keys are never logged.
#pragma once

#include <string>

#include "core/async/task.h"

namespace calls {

inline constexpr char kLiveBusyPath[] = "v1/live/busy";
inline constexpr char kLiveAddPath[] = "v1/live/add";
inline constexpr char kLiveInvitePath[] = "v1/live/invite";
inline constexpr char kLiveStreamInfoPath[] = "v1/live/stream-info";
inline constexpr char kGroupLiveRoomPath[] = "v1/group/live-room";

core::Task<std::string> liveBusyApi(std::string roomId);
// With Device-Id; data.joinToken.
core::Task<std::string> liveAddApi(std::string roomId, std::string chatId);
// With Device-Id; userIds joined by "#".
core::Task<std::string> liveInviteApi(std::string roomId, std::string userIds);
core::Task<std::string> liveStreamInfoApi(std::string roomId);
core::Task<std::string> groupLiveRoomApi(std::string groupId);

}  // namespace calls
