#include "ui/share/share_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"

namespace ui {

core::Task<std::string> createShareLink(std::string chatId, ShareChatType type, std::string name) {
  nlohmann::ordered_json body = {
      {"chatId", chatId}, {"chatType", static_cast<int>(type)}, {"chatName", name}};
  auto request = core::postJsonOrEmpty("v1/share/create", std::move(body));
  co_return co_await std::move(request);
}

}  // namespace ui
