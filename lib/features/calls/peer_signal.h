// The HTTP side of peer signalling: each local ICE candidate goes to the peer through
// v1/file/candidate, and the callee of a one-to-one call returns its answer through
// v1/live/join. Both set Device-Id to the own device; a failure is logged and gives "".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"

namespace calls {

inline constexpr char kFileCandidatePath[] = "v1/file/candidate";
inline constexpr char kLiveJoinPath[] = "v1/live/join";
inline constexpr char kDeviceIdHeader[] = "Device-Id";

// A JSON POST after setting Device-Id to the own device on the client's shared headers;
// the answer text, or "" after logging the failure.
core::Task<std::string> postWithDevice(std::string path, nlohmann::ordered_json body);

// Posts {deviceId, data: frameText, userId}; the answer text, or "".
core::Task<std::string> fileCandidateApi(std::string deviceId, std::string frameText,
                                         std::string userId);
// Posts {roomId, selfId: "", rtcDescription}; the answer text, or "".
core::Task<std::string> liveJoinApi(std::string roomId, std::string description);

}  // namespace calls
