#include "core/api/session_api.h"

#include <stdexcept>

#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/session/session.h"

namespace core {

Task<std::string> logout(std::string deviceId) {
  nlohmann::ordered_json body;
  body["deviceId"] = deviceId;
  std::string path = "v1/user/logout";
  try {
    co_return co_await ApiClient::instance().json().postJson(std::move(path), std::move(body));
  } catch (const ApiError& e) {
    if (e.kind() != ApiError::Kind::Connection) {
      throw std::runtime_error(std::string("logout failed: ") + e.what());
    }
    appLog(std::string("logout: ") + e.what());
    co_return "";
  }
}

Task<void> dashboardSignOut() {
  std::string deviceId = co_await getDeviceId();
  co_await logout(std::move(deviceId));
  clearLoginState();
  fireEvent(AppEvent{AppEvent::kLogout, ""});
}

}  // namespace core
