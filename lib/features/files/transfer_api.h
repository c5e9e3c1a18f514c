// The direct-transfer signalling requests: JSON POSTs with the Device-Id header whose answer
// body comes back as text; a failed request is logged and gives "".
#pragma once

#include <string>

#include "core/async/task.h"

namespace files {

inline constexpr char kFileOfferPath[] = "v1/file/offer";
inline constexpr char kFileAnswerPath[] = "v1/file/answer";
inline constexpr char kFileSendPath[] = "v1/file/send";
inline constexpr char kFileReplyPath[] = "v1/file/reply";
inline constexpr char kFileDisconnectPath[] = "v1/file/disconnect";

// `description`: the JSON text of {sdp, type}.
core::Task<std::string> postFileOffer(std::string deviceId, std::string description,
                                      std::string userId, std::string sessionId);
core::Task<std::string> postFileAnswer(std::string deviceId, std::string description,
                                       std::string userId, std::string sessionId);
// `fileData`: the JSON text of one item description.
core::Task<std::string> postFileSend(std::string userId, std::string deviceId,
                                     std::string fileData);
core::Task<std::string> postFileReply(std::string deviceId, bool accept, std::string userId,
                                      std::string fileData);
core::Task<std::string> postFileDisconnect(std::string deviceId, std::string userId,
                                           std::string sessionId);

}  // namespace files
