/*
 * Posts a chat's id and type to the parameter endpoint and hands the answer's text back undecoded,
 * leaving the parsing to the caller that awaits it.
 */
#include "features/agent_cards/llm_params_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/quiet_post.h"

namespace agent_cards {

namespace {
constexpr char kRefParamsPath[] = "v1/bot/llm/llm-setting-ref-params";
}  // namespace

core::Task<std::string> llmSettingRefParamsApi(std::string chatId, proto::ChatType chatType) {
  // The chat type is sent as its enum number.
  nlohmann::ordered_json body = {{"chatId", std::move(chatId)},
                                 {"chatType", static_cast<int>(chatType)}};
  std::string path = kRefParamsPath;
  auto post = core::postJsonOrEmpty(std::move(path), std::move(body));
  std::string answer = co_await std::move(post);
  co_return answer;
}

}  // namespace agent_cards
