#include "ui/share/share_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"

namespace ui {

core::Task<std::string> createShareLink(std::string chatId, ShareChatType type, std::string name) {
  nlohmann::ordered_json body = {
      {"chatId", chatId}, {"chatType", static_cast<int>(type)}, {"chatName", name}};
  try {
    std::string path = "v1/share/create";
    auto request = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
    co_return co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return std::string();
  }
}

}  // namespace ui
