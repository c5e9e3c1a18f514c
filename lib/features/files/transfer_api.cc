#include "features/files/transfer_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"

namespace files {

namespace {

constexpr char kDeviceIdHeader[] = "Device-Id";

core::Task<std::string> postSignal(std::string path, nlohmann::ordered_json body) {
  auto& client = core::ApiClient::instance().json();
  try {
    auto device = core::getDeviceId();
    std::string deviceId = co_await std::move(device);
    client.setDefaultHeader(kDeviceIdHeader, deviceId);
    auto request = client.postJson(std::move(path), std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

// An offer or an answer: the description of one side of a data session.
core::Task<std::string> postDescription(const char* path, std::string deviceId,
                                        std::string description, std::string userId,
                                        std::string sessionId) {
  nlohmann::ordered_json body;
  body["deviceId"] = std::move(deviceId);
  body["description"] = std::move(description);
  body["userId"] = std::move(userId);
  body["sessionId"] = std::move(sessionId);
  return postSignal(path, std::move(body));
}

}  // namespace

core::Task<std::string> postFileOffer(std::string deviceId, std::string description,
                                      std::string userId, std::string sessionId) {
  return postDescription(kFileOfferPath, std::move(deviceId), std::move(description),
                         std::move(userId), std::move(sessionId));
}

core::Task<std::string> postFileAnswer(std::string deviceId, std::string description,
                                       std::string userId, std::string sessionId) {
  return postDescription(kFileAnswerPath, std::move(deviceId), std::move(description),
                         std::move(userId), std::move(sessionId));
}

core::Task<std::string> postFileSend(std::string userId, std::string deviceId,
                                     std::string fileData) {
  nlohmann::ordered_json body;
  body["userId"] = std::move(userId);
  body["deviceId"] = std::move(deviceId);
  body["fileData"] = std::move(fileData);
  return postSignal(kFileSendPath, std::move(body));
}

core::Task<std::string> postFileReply(std::string deviceId, bool accept, std::string userId,
                                      std::string fileData) {
  nlohmann::ordered_json body;
  body["deviceId"] = std::move(deviceId);
  body["isAccept"] = accept ? "1" : "0";
  body["userId"] = std::move(userId);
  body["fileData"] = std::move(fileData);
  return postSignal(kFileReplyPath, std::move(body));
}

core::Task<std::string> postFileDisconnect(std::string deviceId, std::string userId,
                                           std::string sessionId) {
  nlohmann::ordered_json body;
  body["deviceId"] = std::move(deviceId);
  body["userId"] = std::move(userId);
  body["sessionId"] = std::move(sessionId);
  return postSignal(kFileDisconnectPath, std::move(body));
}

}  // namespace files
