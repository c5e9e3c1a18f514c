#include "features/composer/menu_event_api.h"

#include <nlohmann/json.hpp>

#include "core/api/quiet_post.h"

namespace composer {

core::Task<std::string> sendMenuEvent(std::int64_t id, std::string chatId,
                                      proto::ChatType chatType) {
  nlohmann::ordered_json body;
  body["id"] = id;
  body["chatId"] = chatId;
  body["chatType"] = static_cast<int>(chatType);
  // The bot learns the states from the messages; the event itself carries none.
  body["value"] = "";
  auto request = core::postJsonOrEmpty(kMenuEventPath, std::move(body));
  co_return co_await std::move(request);
}

}  // namespace composer
