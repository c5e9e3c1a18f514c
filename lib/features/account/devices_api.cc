/*
 * Sends the device list and forced-offline requests through the shared API client, and prepares
 * their data for display. The two requests treat errors differently: the list lets them all
 * through, while the offline request turns a lost connection into an empty answer. eraseSecrets is
 * meant to run on each received record before it is kept.
 */
#include "features/account/devices_api.h"

#include <openssl/crypto.h>

#include <exception>
#include <map>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"

namespace account {

core::Task<proto::UserClientsResponse> fetchOnlineClients() {
  std::string path = kClientsPath;
  auto request =
      core::ApiClient::instance().protobuf().getMessage<proto::UserClientsResponse>(path);
  proto::UserClientsResponse answer = co_await std::move(request);
  co_return answer;
}

core::Task<std::string> postDeviceOffline(std::string deviceId) {
  nlohmann::ordered_json body;
  body["deviceId"] = deviceId;
  std::string path = kDeviceOfflinePath;
  std::exception_ptr failure;
  try {
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const core::ApiError& e) {
    // Rethrows the original error unchanged; only the connection kind goes on to the log and the
    // empty answer.
    if (e.kind() != core::ApiError::Kind::Connection) throw;
    failure = std::current_exception();
  }
  core::logApiError(failure);
  co_return "";
}

std::string platformDisplayName(const std::string& platform) {
  static const std::map<std::string, std::string> kNames = {
      {"android", "Android"}, {"ios", "iOS"},       {"windows", "Windows"}, {"macos", "macOS"},
      {"linux", "Linux"},     {"ohos", "HamonyOS"}, {"web", "Web"}};
  auto it = kNames.find(platform);
  return it == kNames.end() ? "Other" : it->second;
}

void eraseSecrets(proto::WSUserLoginData& device) {
  if (device.has_token()) {
    std::string* token = device.mutable_token();
    // Must come before clear_token(), which does not promise to overwrite the bytes. It wipes this
    // record's string only, not copies made earlier.
    OPENSSL_cleanse(token->data(), token->size());
    device.clear_token();
  }
  device.clear_userid();
}

}  // namespace account
